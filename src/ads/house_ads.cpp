/*
 * Asks an ad server for a JSON reply, downloads the picture it names and fades that picture in
 * over the scene. LoadQZAD starts it through SendAdRequest. The request then waits in a shared
 * queue that AdManager::Update steps, and its outcome comes back through
 * AdRequestCompletedCallback. A usable reply leads on to ShowAd, PictureArrived and FadeIn.
 * Failures, a tap and a finished close go through Tell to CloseQZAD, which destroys the ad's node.
 */
#include "ads/house_ads.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "ads/ad_trace.h"
#include "ads/house_picture.h"
#include "content/json_utility.h"
#include "engine/files.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "ui/click.h"
#include "ui/scene_paths.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(AdManager);
NZ_REGISTER_COMPONENT(QZADCodeManager);

namespace {

// A server's text as it may go into a log line: control bytes written out, at most 240 bytes.
std::string ForLog(const std::string& text) {
  // The limit counts bytes read, not written: a newline goes out as the four characters \x0A, so
  // the result can be longer than 240.
  constexpr size_t kKeep = 240;
  std::string out;
  for (size_t i = 0; i < text.size() && i < kKeep; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (text.size() > kKeep) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

// Only characters that stand for themselves in a query go into the URL as they are.
std::string QueryValue(const std::string& v) {
  // The bytes are unsigned because isalnum is undefined for a negative char. A space leaves as
  // %20, and buf holds exactly three characters and the terminator.
  std::string out;
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

bool IsWebUrl(const std::string& url) {
  return (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) && IsOpenableUrl(url);
}

// Rounded up so that a tiny positive limit does not become 0: 0.0004 s gives 1 and 60 s gives
// 60000.
long Millis(double seconds) {
  return seconds > 0 ? static_cast<long>(std::ceil(seconds * 1000.0)) : 0;
}

}  // namespace

// ---------------------------------------------------------------- NetworkManager

NetworkManager& NetworkManager::getInstance() {
  static NetworkManager instance;
  return instance;
}

// Only queues. One update notices the request, the next sends it, and a later one reads the
// answer.
void NetworkManager::connect(WWWParam param) { m_pConnectList.push_back(std::move(param)); }

// baseUrl goes in unescaped and the question mark is added here, so it must not carry a query of
// its own.
std::string NetworkManager::RequestUrl(const WWWParam& p) {
  return p.baseUrl + "?func_id=" + std::to_string(p.funcId) +
         "&interstitial_registration_id=" + QueryValue(p.regId);
}

// Ends the request at the front, so the queue must not be empty. The state is back to waiting
// before cb runs.
void NetworkManager::Finish(int errorID, const std::string& text) {
  // Off the queue before the callback runs: the callback may queue the next request.
  NetCallback cb = std::move(m_pConnectList.front().callback);
  m_pConnectList.pop_front();
  m_pWWW.reset();
  m_pHttp = nullptr;
  m_nRequestId = 0;
  m_nState = STATE_REQUEST_WAIT;
  if (cb) cb(errorID, text);
}

void NetworkManager::update(HttpClient* http, double now) {
  switch (m_nState) {
    case STATE_REQUEST_WAIT:
      if (!m_pConnectList.empty()) m_nState = STATE_CONNECT;
      return;
    case STATE_CONNECT: {
      if (m_pConnectList.empty()) {
        m_nState = STATE_REQUEST_WAIT;
        return;
      }
      WWWParam& head = m_pConnectList.front();
      // A request without an address or without key-values is dropped here and its callback is not
      // run.
      if (head.baseUrl.empty() || head.pList.empty()) {
        m_pConnectList.pop_front();
        m_nState = STATE_REQUEST_WAIT;
        return;
      }
      m_pWWW.reset();
      if (http) {
        // Each request has a slot of its own. Once Finish or Abandon resets m_pWWW, a late answer
        // finds no slot and cannot pass for the next request's.
        m_pWWW = std::make_shared<Request>();
        std::weak_ptr<Request> slot = m_pWWW;
        m_pHttp = http;
        // The client's own limit stands in for the clock where game time does not pass while
        // the request runs (a headless run waits for it between frames).
        m_nRequestId = http->Get(
            RequestUrl(head),
            [slot](const HttpResult& r) {
              if (auto s = slot.lock()) s->result = r;
            },
            Millis(timeOut), maxReplyBytes);
      }
      m_fTime = now;
      m_nState = STATE_CONNECT_WAIT;
      return;
    }
    case STATE_CONNECT_WAIT: {
      if (m_pConnectList.empty()) {
        m_nState = STATE_REQUEST_WAIT;
        return;
      }
      // No slot means there was no client when the request was due to be sent.
      if (!m_pWWW) {
        Finish(CONNECT, "");
        return;
      }
      // timeOut is read at each check, so a changed limit also applies to the request under way.
      // Sent at 10 s with a limit of 60, it times out on the first update at 70 s.
      if (!m_pWWW->result) {
        // Within rounding of the limit is the limit: the clock sums frames of 1/60 s.
        if (now - m_fTime < timeOut - 1e-9) return;
        if (m_pHttp && m_pHttp == http) http->Cancel(m_nRequestId);
        // The nz:: is needed: inside this class plain TIME_OUT is the limit of 60.0 seconds, which
        // would reach the callback as error 60.
        Finish(nz::TIME_OUT, "");
        return;
      }
      // Moved into a local because Finish resets m_pWWW before it passes the text on; a reference
      // into the slot would dangle.
      HttpResult r = std::move(*m_pWWW->result);
      if (!r.transportOk) {
        if (r.timedOut) {
          Finish(nz::TIME_OUT, "");
        } else {
          // An empty error is given words because AdRequestCompletedCallback takes CONNECT without
          // text for a plain failure to connect.
          Finish(CONNECT, r.error.empty() ? std::string("no answer") : r.error);
        }
      } else if (r.status < 200 || r.status > 299) {
        Finish(CONNECT, std::to_string(r.status));
      } else if (r.body.empty()) {
        // A good status with no body counts as CONNECT, so SUCCESS always comes with text.
        Finish(CONNECT, "");
      } else {
        Finish(SUCCESS, r.body);
      }
      return;
    }
    default:
      m_nState = STATE_REQUEST_WAIT;
  }
}

// The queue outlives the components that use it, and their callbacks hold a bare this, so an owner
// must call this before it goes. Requests queued with a null owner are not dropped here.
void NetworkManager::Abandon(const void* owner) {
  if (!owner) return;
  bool headRunning = m_nState == STATE_CONNECT_WAIT && !m_pConnectList.empty();
  if (headRunning && m_pConnectList.front().owner == owner) {
    // The client may already be gone (the scene going down): the transfer is left to finish
    // into nothing rather than cancelled through a stale client.
    m_pConnectList.pop_front();
    m_pWWW.reset();
    m_pHttp = nullptr;
    m_nRequestId = 0;
    m_nState = STATE_REQUEST_WAIT;
  }
  // A request still running at this point has another owner and must stay in front, where Finish
  // expects it. The scan starts behind it.
  size_t keep = (m_nState == STATE_CONNECT_WAIT) ? 1 : 0;
  auto it = m_pConnectList.begin() + static_cast<long>(std::min(keep, m_pConnectList.size()));
  while (it != m_pConnectList.end()) {
    if (it->owner == owner) {
      it = m_pConnectList.erase(it);
    } else {
      ++it;
    }
  }
  // Without this, Idle would stay false for an empty queue until the next update.
  if (m_pConnectList.empty() && m_nState == STATE_CONNECT) m_nState = STATE_REQUEST_WAIT;
}

// ---------------------------------------------------------------- AdManager

AdManager::~AdManager() { ForgetPicture(); }

// A bare one has no AdCanvas below it, so Awake finds no images there and PictureArrived returns
// without showing anything.
AdManager* AdManager::Instance(Scene& scene) {
  if (auto* found = scene.FindComponent<AdManager>()) return found;
  Log().warn("### AdManager: none in the scene; a bare one is made");
  Node* n = scene.Root()->CreateChild("AdManager");
  return n->AddComponent<AdManager>();
}

// A missing key keeps the current value; a value of the wrong type makes the JSON library throw.
void AdManager::LoadSettings(const nlohmann::json& s) {
  funcId = s.value("funcId", funcId);
  fadeInSpeed = s.value("fadeInSpeed", fadeInSpeed);
  fadeOutSpeed = s.value("fadeOutSpeed", fadeOutSpeed);
  timeOut = s.value("timeOut", timeOut);
}

void AdManager::Awake() {
  Scene* scene = GetScene();
  _canvas = GetNode()->Find("AdCanvas");
  adImageGO = GetNode()->Find("AdCanvas/AdImage");
  adBGGO = GetNode()->Find("AdCanvas/AdBG");
  adImage = adImageGO ? adImageGO->GetComponent<Image>() : nullptr;
  adBG = adBGGO ? adBGGO->GetComponent<Image>() : nullptr;
  _group = _canvas ? _canvas->GetComponent<CanvasGroup>() : nullptr;
  if (!adImage || !adBG || !_group)
    Log().warn("### AdManager: AdCanvas with AdImage, AdBG and a canvas group is missing");
  netManagerInstance = &NetworkManager::getInstance();

  // The services' address wins over the one in the settings resource. With neither, baseUrl keeps
  // its value, and an empty one means that no request is sent.
  if (scene && !scene->Services().houseAdUrl.empty()) {
    baseUrl = scene->Services().houseAdUrl;
  } else if (scene) {
    if (auto settings = EditorSettingData::Load(scene->GetResources()))
      baseUrl = settings->HOUSE_AD_URL;
  }

  if (adImageGO)
    ClickEventOf(adImageGO)->RegisterCallback(
        CustomClickEvent::CallbackType::PointerClick, [this] { OpenAdUrl(); },
        CustomClickEvent::Animation::None);
  WireChild(
      GetNode(), "AdCanvas/btn_close", CustomClickEvent::CallbackType::PointerClick,
      [this] { CloseAd(); }, true);
  // Invisible until its picture is on, and until then it must not catch the game's taps.
  if (_group) {
    _group->blocksRaycasts = false;
    _group->SetAlpha(0.f);
  }
}

void AdManager::Start() { SetObjectsActive(false); }

void AdManager::OnDestroy() {
  if (netManagerInstance) netManagerInstance->Abandon(this);
  ForgetPicture();
}

void AdManager::Update() {
  Scene* scene = GetScene();
  if (!scene) return;
  if (netManagerInstance) netManagerInstance->update(scene->Http(), scene->Time());

  // The frame a fade began in is skipped, since its frame time was spent before the fade.
  if (scene->Time() <= _fadeFrom) return;
  double dt = scene->DeltaTime();
  if (_fadingIn) {
    if (_alpha < 1.0 && !adClicked) {
      // A fade from end to end lasts 1 - speed seconds: at speed 0.5 a frame of 1/60 s adds 1/30,
      // so 30 frames fill it. At speed 1 the infinite step lands on the end value at once.
      double speed = 1.0 - static_cast<double>(fadeInSpeed);
      double step = speed > 0 ? dt / speed : INFINITY;  // speed 1 (or more): shown at once
      // Within rounding of full is full: the fade ends on the frame its duration says.
      double a = _alpha + step;
      SetAlpha(a >= 1.0 - 1e-6 ? 1.0 : a);
    }
    if (_alpha >= 1.0 || adClicked) _fadingIn = false;
  }
  if (_fadingOut) {
    if (_alpha > 0.0 && !adClicked) {
      double speed = 1.0 - static_cast<double>(fadeOutSpeed);
      double step = speed > 0 ? dt / speed : INFINITY;
      double a = _alpha - step;
      SetAlpha(a <= 1e-6 ? 0.0 : a);
    }
    if (_alpha <= 0.0 || adClicked) {
      _fadingOut = false;
      SetObjectsActive(false);
      // Only a fade-out begun by CloseAd removes the ad; FadeOut by itself just hides the images.
      if (_closing) Tell("CloseQZAD");
    }
  }
}

// The queue counts too, because it moves forward only when Update steps it.
bool AdManager::MayRest() const {
  return !_fadingIn && !_fadingOut && (!netManagerInstance || netManagerInstance->Idle());
}

void AdManager::Trace(const char* action, nlohmann::json extra) {
  ads::TraceAd(*this, "house", action, "qzad", std::move(extra));
}

void AdManager::SetObjectsActive(bool on) {
  if (adImageGO) adImageGO->SetActive(on);
  if (adBGGO) adBGGO->SetActive(on);
}

// The fades add up in the double _alpha, not in the group's float, and so they also run to their
// end when there is no canvas group.
void AdManager::SetAlpha(double a) {
  _alpha = std::clamp(a, 0.0, 1.0);
  if (_group) _group->SetAlpha(static_cast<float>(_alpha));
}

float AdManager::CanvasAlpha() const { return _group ? _group->alpha : 0.f; }

void AdManager::Tell(const char* message) {
  Scene* scene = GetScene();
  auto* code =
      scene ? dynamic_cast<QZADCodeManager*>(scene->FindComponent("QZADCodeManager")) : nullptr;
  if (!code) {
    Log().warn("### AdManager: no QZADCodeManager to tell {}", message);
    return;
  }
  // Compared as text, not as pointers. Any message other than ShowQZAD closes the ad.
  if (std::string_view(message) == "ShowQZAD") {
    code->ShowQZAD();
  } else {
    code->CloseQZAD();
  }
}

void AdManager::SendAdRequest() {
  if (!netManagerInstance) netManagerInstance = &NetworkManager::getInstance();
  WWWParam p;
  p.baseUrl = baseUrl;
  p.funcId = funcId;
  p.regId = regId;
  // A placeholder: RequestUrl does not send it, but update drops a request whose pList is empty.
  p.pList.push_back({"none", "none", KeyValue::VALUE_TYPE_STRING});
  p.callback = [this](int errorID, const std::string& text) {
    AdRequestCompletedCallback(errorID, text);
  };
  // Lets OnDestroy withdraw this request through Abandon before the this in its callback dangles.
  p.owner = this;
  netManagerInstance->timeOut = timeOut;
  // No endpoint: the queue drops it without a word.
  if (!baseUrl.empty()) Trace("request", {{"url", NetworkManager::RequestUrl(p)}});
  netManagerInstance->connect(std::move(p));
}

// Traced before the removal, since CloseQZAD destroys the node this component sits on. There is no
// retry.
void AdManager::Failed(const std::string& reason) {
  Trace("failed", {{"reason", reason}});
  Tell("CloseQZAD");
}

void AdManager::AdRequestCompletedCallback(int errorID, const std::string& text) {
  if (success) {
    Log().info("AdRequestCompletedCallback: a house ad is already up; this reply is ignored");
    return;
  }
  if (errorID == TIME_OUT) {
    Log().warn("AdRequestCompletedCallback: Connection time out!");
    return Failed("time out");
  }
  if (errorID == CONNECT) {
    if (text.empty()) {
      Log().info("connecting.....");
      return Failed("connect");
    }
    Log().warn("AdRequestCompletedCallback: Server error code =[{}]", ForLog(text));
    return Failed("server error");
  }
  if (text.empty()) {
    Log().warn("AdRequestCompletedCallback: Empty response from server");
    return Failed("empty");
  }
  nlohmann::json dict;
  if (!ParseSmallJson(text, dict) || !dict.is_object()) {
    Log().warn("AdRequestCompletedCallback: JSON Decode Failed text =[{}]", ForLog(text));
    return Failed("json");
  }
  // Set before the fields are checked, so each refusal below has to clear it again; otherwise a
  // later good reply would be ignored as a second ad.
  success = true;
  std::string appUrl;
  if (!JsonUtility_QZ::GetData(dict, "app_url", appUrl)) {
    Log().warn("AdRequestCompletedCallback app url not found");
    JsonUtility_QZ::DumpLog(dict, "");
    success = false;
    return Failed("no app_url");
  }
  interstitialAdAppUrl = appUrl;
  std::string imageUrl;
  if (!JsonUtility_QZ::GetData(dict, "image_url", imageUrl)) {
    Log().warn("AdRequestCompletedCallback image url not found");
    JsonUtility_QZ::DumpLog(dict, "");
    success = false;
    return Failed("no image_url");
  }
  interstitialAdImageUrl = imageUrl;
  // The server names both addresses: an ad whose tap cannot open a web page, or whose picture
  // is not on the web, is not shown at all.
  if (!IsWebUrl(interstitialAdAppUrl)) {
    Log().warn("### AdManager: the house ad's link is refused: {}",
               UrlForLog(interstitialAdAppUrl));
    success = false;
    return Failed("app_url refused");
  }
  if (!IsWebUrl(interstitialAdImageUrl)) {
    Log().warn("### AdManager: the house ad's picture address is refused: {}",
               UrlForLog(interstitialAdImageUrl));
    success = false;
    return Failed("image_url refused");
  }
  // The images go on while the canvas group is still at alpha 0 and lets taps through.
  // PictureArrived makes them visible.
  SetObjectsActive(true);
  ShowAd();
  Tell("ShowQZAD");
}

void AdManager::ShowAd() {
  adClicked = false;
  Scene* scene = GetScene();
  HttpClient* http = scene ? scene->Http() : nullptr;
  if (!http) {
    RefusePicture("no way to download it");
    return;
  }
  // One download for each component, however often ShowAd is called.
  if (_pictureRequested) return;
  _pictureRequested = true;
  // This request goes straight to the client, past the queue, so Abandon cannot reach it. The weak
  // pointer does that work: it no longer locks once the component is gone.
  std::weak_ptr<AdManager*> alive = _alive;
  http->Get(
      interstitialAdImageUrl,
      [alive](const HttpResult& r) {
        if (auto self = alive.lock()) (*self)->PictureArrived(r);
      },
      Millis(timeOut), kMaxPictureBytes);
}

void AdManager::RefusePicture(const std::string& why) {
  Log().warn("### AdManager: the house ad's picture is refused ({}): {}", why,
             UrlForLog(interstitialAdImageUrl));
  SetObjectsActive(false);
  Failed("picture");
}

void AdManager::PictureArrived(const HttpResult& r) {
  // The component can still exist while its node waits to be destroyed; an answer that comes then
  // is dropped without a trace.
  if (!adImage || !adImageGO || adImageGO->PendingDestroy() || GetNode()->PendingDestroy()) return;
  if (!r.transportOk) return RefusePicture(r.error.empty() ? "no answer" : r.error);
  if (r.status < 200 || r.status > 299) return RefusePicture("status " + std::to_string(r.status));
  house::PictureInfo info;
  std::string why;
  if (!house::CheckPicture(r.body, info, why)) return RefusePicture(why);

  Scene* scene = GetScene();
  IGraphicsDevice* device = scene->GetResources().GraphicsDevice();
  auto sprite = std::make_unique<Sprite>();
  sprite->path = "house_ad";
  // Without a graphics device no file is written and no texture loaded, but the sizes, the fade
  // and the trace go on as usual.
  if (device) {
    // The texture loader reads files; the picture lives beside the save files while it is up.
    std::string file =
        (std::filesystem::path(scene->DataDir()) / (std::string("house_ad") + info.extension))
            .string();
    if (scene->DataDir().empty() || !WriteFileAtomic(file, r.body))
      return RefusePicture("cannot keep it for drawing");
    // Noted before the load, so that ForgetPicture also deletes the file of a picture refused
    // further down.
    _pictureFile = file;
    sprite->file = file;
    sprite->texture = device->LoadTexture(file);
    if (!sprite->texture) return RefusePicture("the texture loader cannot read it");
    // Decoded before it goes up: a picture that fails at its first draw would leave the player a
    // dark scrim and a close control.
    if (!device->DecodeNow(*sprite->texture)) return RefusePicture("it does not decode");
  }
  sprite->width = info.width;
  sprite->height = info.height;
  // _picture owns the sprite and the image is given a bare pointer, so the sprite must stay here
  // for as long as the image may draw it.
  _picture = std::move(sprite);

  adImage->SetSprite(_picture.get());
  adImage->SetNativeSize();
  if (adBGGO && _canvas) adBGGO->SetSize(_canvas->Size());
  if (_group) _group->blocksRaycasts = true;
  Trace("shown", {{"width", info.width}, {"height", info.height}});
  FadeIn();
}

void AdManager::FadeIn() {
  _fadingOut = false;
  _fadingIn = true;
  _fadeFrom = GetScene() ? GetScene()->Time() : 0;
}

// Starts from the current alpha: closed at 0.4 with speed 0.5, the ad is gone after 0.2 s.
void AdManager::FadeOut() {
  _fadingIn = false;
  _fadingOut = true;
  _fadeFrom = GetScene() ? GetScene()->Time() : 0;
}

void AdManager::OpenAdUrl() {
  if (adClicked) return;  // one tap opens the link once
  adClicked = true;
  Scene* scene = GetScene();
  IServices* p = scene ? scene->Platform() : nullptr;
  if (p && p->OpenURL(interstitialAdAppUrl)) {
    Trace("open", {{"url", interstitialAdAppUrl}});
  } else {
    Log().warn("### AdManager: cannot open the house ad's link {}",
               UrlForLog(interstitialAdAppUrl));
    Trace("failed", {{"reason", "open"}});
  }
  // A tap ends the ad at once, whether or not the link opened. With both fades cleared, Update
  // cannot send a second CloseQZAD.
  _fadingIn = _fadingOut = false;
  SetAlpha(0);
  SetObjectsActive(false);
  Tell("CloseQZAD");
}

// _closing makes a second press do nothing; it would otherwise trace again and restart the fade's
// start time.
void AdManager::CloseAd() {
  if (!adImage || _closing) return;
  _closing = true;
  Trace("close");
  // Taps go through from the first frame of the fade-out, so the fading picture cannot open its
  // link.
  if (_group) _group->blocksRaycasts = false;
  // Removed once the fade-out has run, so that the fade is seen.
  FadeOut();
}

// Runs from both OnDestroy and the destructor; the cleared path leaves the second call nothing to
// delete.
void AdManager::ForgetPicture() {
  // Only ever on the way out: the picture's image (a child) is already gone.
  _picture.reset();
  if (!_pictureFile.empty()) {
    // With an error code, remove reports a failure instead of throwing, which matters on the
    // destructor's path.
    std::error_code ec;
    std::filesystem::remove(_pictureFile, ec);
    _pictureFile.clear();
  }
}

// ---------------------------------------------------------------- QZADCodeManager

void QZADCodeManager::LoadSettings(const nlohmann::json& s) {
  if (auto it = s.find("adManager"); it != s.end() && it->is_string()) _adManagerPath = *it;
}

// The ids are read here, so LoadQZAD called earlier, or without the resource, sends an empty id.
void QZADCodeManager::Awake() {
  if (!CheckInstance()) return;
  Scene* scene = GetScene();
  if (!scene) return;
  if (auto data = AdvertisementData::Load(scene->GetResources())) {
    iOS_QZAD_ID = data->IOS.HOUSE;
    Android_QZAD_ID = data->ANDROID.HOUSE;
  }
}

void QZADCodeManager::LoadQZAD() {
  if (IsDuplicate()) return;
  Scene* scene = GetScene();
  if (!scene) return;
  // Looks at the configured path first, then lets Instance search the whole scene or make a bare
  // one.
  if (!mAdManager) {
    Node* n = scene->Find(_adManagerPath);
    mAdManager = n ? n->GetComponent<AdManager>() : nullptr;
    if (!mAdManager) mAdManager = AdManager::Instance(*scene);
  }
  // Set first, because SendAdRequest copies regId into the request.
  mAdManager->regId = Android_QZAD_ID;
  mAdManager->SendAdRequest();
}

void QZADCodeManager::ShowQZAD() {
  Scene* scene = GetScene();
  Node* n = scene ? scene->Find("AdManager") : nullptr;
  if (n) n->SetAnchoredPosition({0, 0});
}

void QZADCodeManager::CloseQZAD() {
  Scene* scene = GetScene();
  Node* n = scene ? scene->Find("AdManager") : nullptr;
  if (!n) return;
  // Cleared before the node goes, so that a later LoadQZAD looks for a manager again instead of
  // using a dangling pointer.
  if (mAdManager && mAdManager->GetNode() == n) mAdManager = nullptr;
  n->Destroy();
}

}  // namespace nz
