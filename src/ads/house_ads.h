#pragma once
// The house ad: once a launch the game asks the maker's own ad server for a picture and the store
// link of another app, shows the picture over the game on its own canvas with its fades, opens
// the link on a tap and goes away on the close control. After any failure, a tap or a close the
// house-ad object is removed for the rest of the run.
//
//   QZADCodeManager  reads the registration ids, starts the request, shows or removes the object
//   AdManager        the request, the reply, the picture, the fades, the tap and the close
//   NetworkManager   a one-at-a-time request queue, stepped once a frame
//
// The server is not ours to trust: its reply and picture are capped in size and time, the picture
// must be a whole PNG or JPEG of a sane size (anything else shows nothing and removes the ad),
// both links must be web links, and the app link goes through the platform's URL opener.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/http.h"
#include "state/game_manager.h"
#include "ui/singleton.h"

namespace nz {

class CanvasGroup;
class Image;
struct Sprite;

enum NetStatusID { SUCCESS = 0, CONNECT = 1, TIME_OUT = 2 };

// errorID is a NetStatusID.
using NetCallback = std::function<void(int errorID, const std::string& responseText)>;

struct KeyValue {
  static constexpr int VALUE_TYPE_STRING = 0;
  static constexpr int VALUE_TYPE_INT = 1;
  std::string strKey, strValue;
  int nValueType = VALUE_TYPE_STRING;
};

struct WWWParam {
  std::string baseUrl;
  std::vector<KeyValue> pList;
  NetCallback callback;
  int funcId = 0;
  std::string regId;
  // Who queued it, so that a house-ad object going away takes its requests with it.
  const void* owner = nullptr;
};

class NetworkManager {
 public:
  static constexpr int STATE_REQUEST_WAIT = 0;
  static constexpr int STATE_CONNECT = 1;
  static constexpr int STATE_CONNECT_WAIT = 2;
  static constexpr double TIME_OUT = 60.0;
  // A house-ad reply is a few hundred bytes of JSON.
  static constexpr size_t kMaxReplyBytes = 64 * 1024;

  // The game's one queue (created on first use).
  static NetworkManager& getInstance();

  void connect(WWWParam param);
  // One step of the queue. http: the scene's client (null: every request fails to connect);
  // now: the game clock, which the time-out is measured on.
  void update(HttpClient* http, double now);
  // Nothing queued and nothing under way: update would do nothing until a request is queued.
  bool Idle() const { return m_nState == STATE_REQUEST_WAIT && m_pConnectList.empty(); }
  // Drops owner's queued requests and forgets its running one without calling back.
  void Abandon(const void* owner);

  // baseUrl?func_id=N&interstitial_registration_id=ID (the key-values are not sent).
  static std::string RequestUrl(const WWWParam& param);

  int State() const { return m_nState; }
  size_t Queued() const { return m_pConnectList.size(); }

  double timeOut = TIME_OUT;
  size_t maxReplyBytes = kMaxReplyBytes;

 private:
  struct Request {
    std::optional<HttpResult> result;
  };
  void Finish(int errorID, const std::string& text);

  std::deque<WWWParam> m_pConnectList;
  int m_nState = STATE_REQUEST_WAIT;
  std::shared_ptr<Request> m_pWWW;  // the running request; the client's callback holds it weakly
  HttpClient* m_pHttp = nullptr;
  HttpRequestId m_nRequestId = 0;
  double m_fTime = 0;
};

// The component on the scene object "AdManager", with the canvas "AdCanvas" holding the images
// "AdImage" and "AdBG" and the close control "btn_close".
class AdManager : public Component {
  NZ_COMPONENT(AdManager)
 public:
  static constexpr const char* kApiPath = "/api/index";
  // A full-screen picture for a phone is well under this.
  static constexpr size_t kMaxPictureBytes = 8u * 1024 * 1024;

  ~AdManager() override;

  // The one in the scene, or a bare one made on an object named "AdManager" when there is none.
  static AdManager* Instance(Scene& scene);

  // Scene settings: funcId, fadeInSpeed, fadeOutSpeed, timeOut (seconds).
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  // A fade is stepped by frame time from a start time of its own: no rest while one is due.
  bool MayRest() const override;
  void OnDestroy() override;

  void SendAdRequest();
  void AdRequestCompletedCallback(int errorID, const std::string& responseText);
  void ShowAd();
  // Bound to the picture's tap and to the close control.
  void OpenAdUrl();
  void CloseAd();
  void FadeIn();
  void FadeOut();

  const std::string& AdRegistrationId() const { return regId; }
  void SetAdRegistrationId(const std::string& id) { regId = id; }
  // The fading canvas group's alpha (0 when there is none).
  float CanvasAlpha() const;
  bool FadingIn() const { return _fadingIn; }

  std::string baseUrl;
  int funcId = 1;
  std::string regId;
  float fadeInSpeed = 1.f;
  float fadeOutSpeed = 1.f;
  // How long the reply and the picture may take (seconds).
  double timeOut = NetworkManager::TIME_OUT;

  Node* adImageGO = nullptr;
  Node* adBGGO = nullptr;
  Image* adImage = nullptr;
  Image* adBG = nullptr;
  bool adClicked = false;
  bool success = false;
  std::string interstitialAdImageUrl, interstitialAdAppUrl;
  NetworkManager* netManagerInstance = nullptr;

 private:
  void Failed(const std::string& reason);
  void PictureArrived(const HttpResult& r);
  void RefusePicture(const std::string& why);
  void SetObjectsActive(bool on);
  void SetAlpha(double a);
  void Tell(const char* message);
  void Trace(const char* action, nlohmann::json extra = nlohmann::json::object());
  void ForgetPicture();

  Node* _canvas = nullptr;
  CanvasGroup* _group = nullptr;
  double _alpha = 0;
  bool _fadingIn = false, _fadingOut = false, _closing = false;
  double _fadeFrom = -1;  // the frame a fade began in; it steps from the next one
  bool _pictureRequested = false;
  std::unique_ptr<Sprite> _picture;
  std::string _pictureFile;
  // Held by the picture request's callback: gone with this component, so a late answer lands
  // nowhere.
  std::shared_ptr<AdManager*> _alive = std::make_shared<AdManager*>(this);
};

class QZADCodeManager : public SingletonComponent<QZADCodeManager>, public IHouseAdLoader {
  NZ_COMPONENT(QZADCodeManager)
 public:
  // Scene setting "adManager": the path of the house-ad object (default "AdManager").
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;

  void LoadQZAD() override;
  void ShowQZAD();
  void CloseQZAD();

  std::string iOS_QZAD_ID, Android_QZAD_ID;
  AdManager* mAdManager = nullptr;

 private:
  std::string _adManagerPath = "AdManager";
};

}  // namespace nz
