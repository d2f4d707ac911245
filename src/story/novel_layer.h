#pragma once
// The story screen: plays the talk at the current story position (background, character,
// speaker, text typed one character per frame), waits for the player's tap and moves on. A
// talk's Status can end the section, its Type hand over to a picture puzzle or open a choice, and
// its Move start a staging effect. The position lives in GameManager; the talks come from
// RemoteDataManager.
//
// Where its parts live: novel_layer.cpp (creation, entry, switching screens), novel_talk.cpp
// (loading a talk, the message window, typing, advancing), novel_effects.cpp (pictures, music,
// the effect dispatch by Move, the effects, sound effects, hand-over transitions),
// novel_input.cpp (the advancing tap, buttons, flicks), novel_choice.cpp (the two-choice box and
// backlog entries).
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/math.h"
#include "engine/routine.h"
#include "engine/scheduler.h"
#include "engine/tween.h"
#include "ui/layer.h"

namespace nz {

class CanvasGroup;
class Graphic;
class Image;
class MaskFade;
class Node;
class SoundManager;
struct Sprite;
class Text;
class GameManager;
class Prefs;

// Names and timings of the story's staging. Times are seconds of game time.
namespace staging {
inline constexpr const char* kProtagonist = "朝霧 ハヤト";

inline constexpr float kSeDelay = 0.25f;        // a talk's sound effect after it is loaded
inline constexpr float kNovelDelay = 0.35f;     // typing starts after the talk is loaded
inline constexpr float kIndicatorPause = 1.0f;  // the next indicator rests, then drops
inline constexpr float kIndicatorMove = 0.25f;
inline constexpr float kIndicatorY = -100.f;
inline constexpr float kFadeClearTime = 1.5f;  // cover and uncover of the hand-over transitions
inline constexpr float kShowPlayDelay = 0.5f;
inline constexpr float kShowResultDelay = 0.1f;
inline constexpr float kResultFade = 0.1f;
inline constexpr float kEndingTime = 23.f;  // the ending movie, then the end card
inline constexpr float kDialogTime = 0.5f;  // slide-in of the backlog, settings and climax
// A choice takes no tap until it has been on screen this long: the tap that was meant to read
// on must not land on a button that has just slid under it.
inline constexpr float kChoiceReadyTime = 0.5f;
// Half a second after an answer, a tap on it (or Space, Enter) moves on without waiting out its
// blinking; a double tap still shows the answer.
inline constexpr float kChoiceHurryTime = 0.5f;
inline constexpr float kCushionDialogTime = 0.1f;
inline constexpr float kFadeInTime = 1.5f;  // "fadein" of the character
inline constexpr float kKakudaiTime = 2.75f;
inline constexpr Vec2 kKakudaiPos{-100, -150};
inline constexpr Vec2 kKakudaiEpiloguePos{0, 150};
inline constexpr int kEpilogueChapter = 37;
inline constexpr float kNoimageTime = 1.0f;
inline constexpr float kChequerTime = 1.5f;
inline constexpr float kEyesTime = 1.5f;
// The background's resting placement, and the close-up of "yoru".
inline constexpr float kRestScale = 1.17f;
inline constexpr Vec2 kRestPos{0, -5};
inline constexpr float kYoruScaleA = 2.2f, kYoruScaleB = 2.1f;
inline constexpr Vec2 kYoruPos{-300, -350};
// Drift speed (x, y) of the enlargement by chapter index; others keep the scene's speeds.
struct KakudaiSpeed {
  int chapter;
  float x, y;
};
inline constexpr KakudaiSpeed kKakudaiSpeeds[] = {
    {0, 5, 2.5f}, {3, 5, 3}, {13, 5, 1.5f}, {19, 5, 8}};
}  // namespace staging

// The backlog entry of a talk (narration grey, the protagonist red, others blue, a choice green).
std::string LogEntryFor(const Talk& talk);
// The backlog entry of a two-choice answer.
std::string LogEntryForAnswer(const std::string& choiceText);
// The music playing once the first `talks` talks of a section have been played from its start
// ("stop" for silence; empty when none of them says).
std::string MusicAfter(const Section& section, int talks);
// Byte offset of the character after the one at pos in UTF-8 text (a broken sequence counts as
// one byte), and the text's length in 16-bit units.
size_t NextCharEnd(const std::string& text, size_t pos);
size_t Utf16Length(const std::string& text);

class NovelLayer : public LayerBase {
  NZ_COMPONENT(NovelLayer)
 public:
  // ---- LayerBase
  void Create() override;
  void Initialize() override;
  void PreInitialize() override;
  void LoadSettings(const nlohmann::json& s) override;
  // Auto-advance, skipping read text and the desktop keys, frame by frame.
  void Update() override;
  // Auto and skip count frames; otherwise the story waits for the player.
  bool MayRest() const override;

  // ---- reading comforts (kept in the preference store)
  void SetAuto(bool on);
  bool AutoOn() const { return _auto; }
  // The skip toggle; holding Ctrl skips too. Either stops at the first unread talk, a choice,
  // a puzzle or an ending.
  void SetSkip(bool on);
  bool SkipOn() const { return _skip; }
  bool Skipping() const;
  // Text size and speed as the preference store holds them now.
  void ApplyReadingSettings();
  // Whether the talk at the loaded position may be passed over by the skip.
  bool CanSkipCurrent() const;

  // ---- the runner
  void SetStageData();
  void GoToNextTalk();
  void DoGoToNextTalk();
  void StartNovel();
  void ShowPlayLayer();
  void ShowGoodClearLayer();
  void ShowBadEndLayer();
  void ShowStageSelectLayer();
  void ShowTopLayer();
  void DoResultProcess(bool isClear);
  void SetIsPlaying();

  // ---- buttons
  void OnPointerNextBtn();
  void OnPointerChoiceBtn(int num);
  // The two-choice answer blinking on screen is cut short (a tap on it, Space, Enter), once it
  // has been there long enough. Returns whether it was.
  bool HurryChoiceAnswer();
  void OnPointerClickBtnBack();
  void OnPointerClickBtnLog();
  // The clue notebook, opened the way the backlog is.
  void OnPointerClickBtnClue();
  void OnPointerBtnConfig();
  void OnPointerBtnTrapClose();
  void FlickRightCallback();
  void FlickLeftCallback();

  // ---- staging
  void SetBackgroundImage();
  void SetCharacterImage();
  void SetSpeaker(const Talk& talk);
  void CheckBGMSound(const std::string& bgm);
  void CheckActionEffect();
  void SetSE();
  void StopSE();
  void DoActionFlash();
  void DoActionChequersboard();
  void DoActionEyeopen();
  void DoActionFadeOut(const std::string& type);
  void FadeActionWithClear(const std::string& type);
  void DoneActionKakudai();
  void DoneActionYoru();

  // ---- choices and backlog
  void ShowQuestionDialog(bool isShow);
  void SetChoiceData();
  void SetLogData();

  // ---- state, readable by the dialogs and the checks
  const Talk& CurrentTalkData() const { return currentTalkData; }
  // Talks loaded since the screen was made, lines or not (the backlog holds only the lines).
  size_t TalksLoaded() const { return _talksLoaded; }
  bool IsTyping() const { return _isTyping; }
  bool OnClicked() const { return _onClicked; }
  bool IsAction() const { return _isAction; }
  bool OnYoru() const { return _onYoru; }
  bool DoNotInit() const { return _doNotInit; }
  bool IsMainColor() const { return isMainColor; }

  // Scene parts (found by name in Create, or named in the settings).
  Node* _questionDialog = nullptr;
  std::vector<Image*> _choiceButtonList;
  std::vector<Sprite*> _nameBoxImages;
  Node* _actionKakudaiImage = nullptr;
  Node* _actionKakudaiImageWithEpiloge = nullptr;
  Node* _trapBg = nullptr;
  Node* _videoPlayer = nullptr;
  MaskFade* fade = nullptr;
  CanvasGroup* group = nullptr;
  MaskFade* fadeEyes = nullptr;
  CanvasGroup* groupEyes = nullptr;
  MaskFade* fade2nd = nullptr;
  Graphic* image = nullptr;
  Color color1st{1, 1, 1, 1};
  Color color2nd{1, 1, 1, 1};
  int _selectDialog = 0;

 private:
  // SetSE after its delay, held so a talk left early does not play the next talk's sound.
  void ScheduleSE();
  // A call that moves the story on by itself, dropped when its talk has been left meanwhile:
  // one advance per talk, whatever comes first.
  void InvokeForThisTalk(const char* name, float delay, void (NovelLayer::*step)());
  // The back button during a hand-over into a puzzle or an ending: the hand-over is dropped and
  // starts again when the player returns to this talk.
  void SuspendHandOver();
  // A fresh entry past a section's first talk: the background and music that talk plays under.
  void RestoreStagingBefore(const Section& section, int talk);
  void ApplySettings(const nlohmann::json& s);
  void ResolveParts();
  void ShowMessageWindow();
  // What a tap does on a typed-out line: the close-up released, then the next talk.
  void Advance();
  void UpdateToggles();
  Prefs* PrefStore() const;
  void StartNextIndicator();
  // Where each windowful of the line ends (an index past its last typing step): a line too long
  // for the window at this text size is shown a page at a time.
  std::vector<size_t> PageEnds(const std::vector<std::string>& steps) const;
  void ColorStep();
  void DoChoiceQuestionMovement();
  void DoActionKakudai(bool epilogue);
  void DoActionYoru();
  void DoActionKyotyo();
  void DoActionShake();
  void FadeAction();
  void FadeEyesAction();
  void SetGroupHits(CanvasGroup* g, bool on);
  Routine Novel();
  GameManager* GM() const;
  SoundManager* Sound() const;
  const std::vector<Chapter>& Chapters() const;

  const Chapter* chapterData = nullptr;
  const Section* currentSectionData = nullptr;
  Talk currentTalkData;  // a copy: timed calls read it after the content could have changed
  bool _doNotInit = false;
  bool _isTyping = false;
  bool _onClicked = false;
  double _choiceShownAt = -1e9;  // game time the two-choice box came on screen
  double _choiceChosenAt = -1e9;
  SequenceHandle _choiceAnswer;  // the chosen answer's blinking, then the story
  bool _isAction = false;
  bool _onYoru = false;
  bool isMainColor = false;
  SequenceHandle _sequence;
  RoutineId _novelRoutine = 0;
  Scope _talkSteps{*this};       // the staging of the talk shown; loading the next ends it
  Scope _handOverSteps{*this};   // the hand-over under way; the back button or the next ends it
  std::string _handOver;         // the hand-over running ("play", "good", "bad"), if any
  std::string _suspendedHandOver;  // the one dropped by the back button, to start again
  bool _handOverColor = false;   // isMainColor when it began
  StoryPosition _loadedPos;      // where the talk shown was loaded from (marked read on leaving)
  bool _auto = false;
  bool _skip = false;
  bool _largeText = false;
  int _autoFrames = 0;   // frames the typed-out line has waited for auto-advance
  int _talkFrames = 0;   // frames since the talk was loaded
  size_t _talksLoaded = 0;
  int _baseFontSize = 0;  // the message text's size in the layout
  int _logBaseFontSize = 0;
  Node* _btnAuto = nullptr;
  Node* _btnSkip = nullptr;

  // Parts found by name.
  Node* _btnBack = nullptr;
  Node* _stageImageNode = nullptr;
  Image* _stageImage = nullptr;
  Node* _fadeImageNode = nullptr;
  Node* _characterNode = nullptr;
  Image* _characterImage = nullptr;
  Node* _whiteNode = nullptr;
  Image* _white = nullptr;
  Node* _chatBox = nullptr;
  Node* _nameBox = nullptr;
  Image* _nameBoxImage = nullptr;
  Node* _characterNameNode = nullptr;
  Text* _characterName = nullptr;
  int _nameFontSize = 0;  // the plate's own size, before a long name was drawn smaller
  Node* _characterTextNode = nullptr;
  Text* _characterText = nullptr;
  Node* _nextImage = nullptr;
  Node* _nextButton = nullptr;
  Node* _choiceBg = nullptr;
  Node* _btnChoiceA = nullptr;
  Node* _btnChoiceB = nullptr;
  Text* _choiceAText = nullptr;
  Text* _choiceBText = nullptr;
  Vec2 _nextImageHome{};
  nlohmann::json _settings;
  // The SetSE and StartNovel calls of the talk on screen; leaving the talk drops them.
  std::vector<TimedCall> _seCalls;
  std::vector<TimedCall> _novelCalls;
  // The title call after the film: a film tapped away (or shown again) drops it.
  TimedCall _endingCall;
  bool _created = false;
};

}  // namespace nz
