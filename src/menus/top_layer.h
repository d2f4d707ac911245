#pragma once
// The title screen: a short animation of the cast and the logo, the start button that waits for
// the content and continues the story at the last played section, the music switch, the privacy
// policy and review buttons, and on the first entry of each launch the opening over it.
#include <functional>
#include <string>

#include "engine/input.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/tween.h"
#include "ui/layer.h"

namespace nz {

class Image;
class Node;
class SoundManager;
struct Sprite;

// How the opening plays (shared with OpeningLayer).
enum class IsOpening { None = 0, Startup = 1, Playtap = 2 };

class TopLayer : public LayerBase, public IPointerDownHandler {
  NZ_COMPONENT(TopLayer)
 public:
  // A tap on the title while its cast and logo come in puts them in place at once, the start
  // button with them.
  void OnPointerDown(PointerEvent& e) override;
  bool EntranceRunning() const { return _entrance.Alive(); }
  // The cast, logo, flash and start button at once, where the entrance leaves them (a tap on
  // the title, or on the prologue over it).
  void FinishEntrance();
  // Times of the title animation, from the entry.
  static constexpr float kOpeningDelay = 1.5f;
  static constexpr float kStartShownAt = 3.0f;
  static constexpr float kStartBlinkTime = 1.0f;  // blink before the story
  static constexpr float kStartSwitchGap = 0.05f;
  // How long the title says the story is the one kept from an earlier launch.
  static constexpr float kKeptNoticeSeconds = 3.0f;

  // Scene settings (all optional): "bgmOn"/"bgmOff" sprite paths, "isOpening" 0..2,
  // "openingTemplate" (the opening's scene file), "startBlink" seconds.
  void LoadSettings(const nlohmann::json& s) override;

  void Create() override;
  void Initialize() override;
  void Update() override;
  // The loading spinner turns by the clock; once the story is in, the title waits for a tap.
  bool MayRest() const override;

  // The music switch: music and effects on or off together, remembered in GameManager.
  bool IsBGM() const { return _isBGM; }
  void SetIsBGM(bool on);

  void SlowMovementButton();
  void TitleMovement();
  void CheckBGMSound();
  void ShowOpening();
  void FastMovemontButton();

  void OnPointerUpBtnStart();
  void OnPointerBtnI();
  void OnPointerBtnBGM();
  void OnPointerBtnReview();

  // Waits waitTime seconds (as a routine of this layer), then runs action.
  Routine DelayMethod(float waitTime, std::function<void()> action);

  // For tests and the trace: the opening node created by the last ShowOpening (or nullptr).
  Node* OpeningNode() const;
  Node* LoadingIndicator() const { return _loading; }
  // The short notice that the story played is the kept one (nullptr when none is up).
  Node* KeptNotice() const { return _keptNotice; }
  // The small mark 「前回の物語」 in the title's corner, up for as long as the kept story is the
  // one played (nullptr otherwise): the notice comes once and may be missed.
  Node* KeptMark() const { return _keptMark; }
  static constexpr const char* kKeptMark = "前回の物語";

  Sprite* _bgmOn = nullptr;
  Sprite* _bgmOff = nullptr;
  Image* _startButtonImage = nullptr;
  Image* _rightCharacterImage = nullptr;
  Image* _leftCharacterImage = nullptr;
  Image* _centerCharacterImage = nullptr;
  Image* _backCharactersImage = nullptr;
  Image* _titleImage = nullptr;
  Image* _whiteImage = nullptr;
  IsOpening _isOpening = IsOpening::Startup;
  std::string _openingTemplate = "scenes/layers/OpeningLayer.json";
  Node* _startButton = nullptr;
  Color _tempColor{1, 1, 1, 1};

 private:
  SoundManager* Sound() const;
  Image* FindImage(const std::string& path);
  void HideImages();
  void PlaySE(const std::string& id);
  bool TitleInView() const;  // not under the opening, nor about to be
  void ShowKeptNotice();
  void HideKeptNotice();
  Node* _loading = nullptr;
  Node* _loadingSpinner = nullptr;
  Image* _musicButtonImage = nullptr;
  std::string _bgmOnPath = "ui/btn_music_on";
  std::string _bgmOffPath = "ui/btn_music_off";
  bool _isBGM = true;
  bool _created = false;
  Node* _keptNotice = nullptr;
  Node* _keptMark = nullptr;
  SequenceHandle _entrance;
  bool _startPressed = false;  // this entry is on its way into the story
  void UpdateKeptMark();
  bool _keptNoticeGiven = false;  // once a launch: the player needs telling only once
};

}  // namespace nz
