#pragma once
// The puzzle screen: one "etoki" talk's illustration in a zoomable, scrollable view. The player
// taps the spot that answers the question; a short cut-in slides across and the clear or miss
// screen follows. Its own bar at the top opens the hint, question, backlog and settings dialogs
// and leads back to the chapter list, from which the puzzle resumes as it was left.
#include <optional>
#include <string>

#include "content/content.h"
#include "engine/input.h"
#include "engine/math.h"
#include "engine/tween.h"
#include "story/story_dialogs.h"
#include "ui/layer.h"
#include "ui/touch_manager.h"

namespace nz {

class Image;
class Node;
class PinchScalingManager;
class Text;

// The answer region of a talk on the screen: the talk's values times the magnification, each cut
// toward zero and held inside int's range whatever the content says.
struct AnswerRegionFit {
  int w = 0, h = 0;  // layout size
  int x = 0, y = 0;  // anchored position; y counts up from the 935 line
};
AnswerRegionFit FitAnswerRegion(float magnification, const Talk& talk);
// Whether a point in illustration pixels (y down from the top) lies in the talk's region, its
// edges included.
bool AnswerRegionHolds(const Talk& talk, float x, float y);

class PlayLayer : public LayerBase, public IQuestionScreen {
  NZ_COMPONENT(PlayLayer)
 public:
  enum class AnswerPattern { TapImage = 0, TapAnswerButton = 1 };

  // The cut-in's timeline: from the tap to the outcome screen takes kOutcomeTime.
  static constexpr float kSokodaStartX = 1000.f;
  static constexpr float kSokodaEndX = -1000.f;
  static constexpr float kSokodaDelay = 0.1f;
  static constexpr float kSokodaMoveTime = 1.f;
  static constexpr float kSokodaStayTime = 2.5f;
  static constexpr float kOutcomeDelay = 1.2f;
  static constexpr float kOutcomeTime = 4.8f;
  // The marker of a miss appears as the cut-in leaves, this long after the tap.
  static constexpr float kMarkerTime = kSokodaDelay + kSokodaStayTime;
  static constexpr float kPlayingDelay = 0.5f;
  // The illustration height the answer values are measured against.
  static constexpr int kAnswerBaseHeight = 935;
  static constexpr float kShakeTime = 0.5f;
  static constexpr float kShakeStrength = 10.f;
  static constexpr float kFadeStageImageTime = 2.5f;

  // Scene settings: "answerPattern" (0/1 or the name), "isShake", "isFadeStageImage", "isTitle",
  // "selectDialog", and the paths of the in-layer objects (defaults in the .cpp).
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void PreInitialize() override;
  void Initialize() override;
  void Update() override;
  // It follows touches and the zoom, which change only in frames drawn anyway.
  bool MayRest() const override { return true; }

  // ---- taps (delivered by the PuzzleTapTarget components of the illustration)
  void OnClickStageImage();
  void OnClickAnswer();
  // The same with the pointer event that made the tap: its position is the tap's, and a tap
  // that arrives as a pointer event counts as a touch in progress.
  void OnClickStageImage(const PointerEvent& e);
  void OnClickAnswer(const PointerEvent& e);

  // ---- the outcome and the question
  void ShowClearLayer();
  void ShowMissLayer();
  // Asks the puzzle's question: the card, or every so many questions the review request in its
  // place. The request's own answer asks with mayAskReview false: the card follows it always.
  void ShowQuestion(bool mayAskReview = true);
  void DoShowQuestion() override { ShowQuestion(); }
  void DoCloseQuestion() { _shownQuestion = false; }
  void FadeStageImage();
  void SetHeader(bool show);
  bool IsTitle() const { return _isTitleProp; }
  bool IsFadeStageImage() const { return _isFadeStageImageProp; }

  // ---- buttons
  void OnPointerClickBtnBack();
  void OnPointerClickHint();
  void OnPointerClickQuestion();
  void OnPointerClickLog();
  void OnPointerClickClue();
  void OnPointerBtnConfig();
  void OnPointerBtnTutorialClose();
  void OnPointerBtnYes();
  void OnPointerBtnNo();
  void CheckAnswerConfirmation();
  void FlickRightCallback();
  void FlickLeftCallback();

  // ---- the pieces (tests and tools read them)
  void SetStageImage();
  void SetDebugMode();  // fits the answer region to the talk
  void SokodaMovement(bool isClear);
  bool MarkerVisible() const;
  bool ShownQuestion() const { return _shownQuestion; }
  bool AnswerChecked() const { return _answerCheck; }
  bool DoNotInit() const { return _doNotInit; }
  bool CutInRunning() const;
  const Talk& CurrentTalkData() const { return currentTalkData; }
  // The tap, in illustration pixels (x from the left edge, y down from the top edge).
  Vec2 TapToIllustrationPixels(Vec2 screen) const;
  // Screen point of a spot of the illustration given in its pixels (inverse of the above).
  Vec2 IllustrationPixelsToScreen(Vec2 pixels) const;
  // The answer region as a finger must hit it, at the zoom and pan shown now, on the canvas: at
  // least a fingertip across on screen, kept on the picture.
  Rect AnswerTouchTarget() const;

  AnswerPattern _answerPattern = AnswerPattern::TapImage;
  bool _isShake = true;
  bool _isFadeStageImage = false;
  bool _isTitle = false;
  int _selectDialog = 0;

  Node* _sokoda = nullptr;
  PinchScalingManager* _pinchScalingManager = nullptr;
  Node* _tutorialDialog = nullptr;
  Node* _confirmDialog = nullptr;
  Node* _answerIcon = nullptr;
  Node* _touchBlock = nullptr;
  Image* _cover = nullptr;
  Image* _stageImage = nullptr;
  Node* _stageImageObj = nullptr;
  Image* _answerLayer = nullptr;
  Image* _titlePlate = nullptr;
  Text* _titleText = nullptr;
  Text* _stageText = nullptr;
  Node* _answerButton = nullptr;
  Node* _missingText = nullptr;
  TouchManager _touchManager;

  std::optional<Section> currentSectionData;
  Talk currentTalkData;
  Vec2 _originalTextureSize;
  Vec2 _stageImageSize;
  Vec2 _touchPosition;
  float _spriteMagnification = 1.f;
  // The answer region's box, in the region's own units: size and the offset of its centre from
  // the region's lower-left corner.
  Vec2 _answerColliderSize;
  Vec2 _answerColliderOffset;

 private:
  void PlaySE(const std::string& id);
  void ShowPlace(int chapter);
  // The marker at the tapped spot of the illustration (it then follows zoom and pan).
  void MoveMarker(Vec2 screen);
  bool TouchInProgress(bool fromPointer) const;
  bool InAnswerTouchTarget(Vec2 screen) const;
  void TapStage(Vec2 screen, bool fromPointer);
  void TapAnswer(Vec2 screen, bool fromPointer);
  void GiveFeedback();
  bool Playing() const;
  void SetPlaying(bool v);
  void Outcome(const std::string& layer);
  void StartCutIn(bool isClear);

  std::string _sokodaPath = "Sokoda";
  std::string _scrollPath = "ScrollView";
  std::string _stageImagePath = "ScrollView/Viewport/Content/Wrapper/StageImage";
  std::string _answerLayerPath = "ScrollView/Viewport/Content/Wrapper/StageImage/AnswerLayer";
  std::string _answerIconPath = "ScrollView/Viewport/Content/Wrapper/StageImage/AnswerIcon";
  std::string _tutorialPath = "Scroll View";
  std::string _confirmPath = "ConfirmDialog";
  std::string _touchBlockPath = "TouchBlock";

  bool _isTitleProp = false;
  bool _isFadeStageImageProp = false;
  bool _answerCheck = false;
  bool _shownQuestion = false;
  bool _doNotInit = false;
  bool _created = false;
  bool _tapTaken = false;  // this set-up's answer was given (cut-in or button)
  // The cut-in waits while the player is away on the chapter list; an outcome that fell due
  // then is shown when the puzzle resumes.
  SequenceHandle _cutIn;
  std::string _pendingOutcome;
  Vec2 _sokodaRestPos;
};

// Put on the illustration ("stage") and on the answer region ("answer"): a click on it is a tap
// of the puzzle on the PlayLayer above.
class PuzzleTapTarget : public Component, public IPointerClickHandler {
  NZ_COMPONENT(PuzzleTapTarget)
 public:
  void LoadSettings(const nlohmann::json& s) override;
  void OnPointerClick(PointerEvent& e) override;
  bool answer = false;
};

}  // namespace nz
