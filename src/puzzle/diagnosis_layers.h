#pragma once
// The detective diagnosis: a short run of yes/no questions (the cushion screen, one question an
// entry), a confirmation before the verdict (straight away, or after a video), the verdict with
// its explanation, and a score screen with its celebration. Nothing in the story leads here; a
// writer reaches the screens with `--screen NAME`.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/layer.h"

namespace nz {

class Image;
class Node;
class ScrollRect;
struct Sprite;
class Text;

class CushionLayer : public LayerBase {
  NZ_COMPONENT(CushionLayer)
 public:
  static constexpr float kRectangleDelay = 0.6f;  // the rectangle after the entry
  static constexpr float kNextQuestionDelay = 0.3f;
  static constexpr float kConfirmDelay = 0.2f;
  static constexpr int64_t kMaxQuestions = 10;
  static constexpr const char* kSummaryLayer = "ShindanSummaryPlayLayer";

  void Create() override;
  void Initialize() override;
  void PreInitialize() override {}
  // Leaving puts a due or shown trap away: it never turns up over another screen.
  void OnDisable() override;

  void ShowTrap();
  void OnPointerBtnTrapClose();
  void OnPointerClickBtnYes();
  void OnPointerClickBtnNo();
  void OnPointerClickBtnList();
  void OnPointerClickBtnNext();
  void ShowRectangle();

  Node* _trapBg = nullptr;
  Node* _AD = nullptr;
  Text* _number = nullptr;  // "第N問"
  bool _openTrap = false;   // a trap is due or on screen: yes, no and next wait for its close
  bool _answered = false;   // yes or no was pressed: the screen is on its way out

 private:
  void SetTrapPanel(bool shown);
  bool _created = false;
};

class ConfirmLayer : public LayerBase {
  NZ_COMPONENT(ConfirmLayer)
 public:
  static constexpr float kVideoDelay = 0.5f;

  void Create() override;
  void Initialize() override;
  void PreInitialize() override {}

  void OnPointerClickBtnResult();
  void OnPointerClickBtnMovie();
  void OnPointerBtnTrapClose();
  // The video was watched through: the verdict.
  void OnReward();

  Node* _trapBg = nullptr;
  Node* _AD = nullptr;
  bool _isTrap = false;  // locks both buttons (no moment of this screen sets it)

 private:
  bool _created = false;
  bool _videoDue = false;  // the video is on its way: a second press adds nothing
};

class ResultLayer : public LayerBase {
  NZ_COMPONENT(ResultLayer)
 public:
  static constexpr float kRetryStep = 0.1f;

  void Create() override;
  void Initialize() override;
  // The explanation starts at its top.
  void PreInitialize() override;

  void OnPointerClickBtnList();
  void OnPointerClickBtnNext();
  void OnPointerClickBtnRetry();

  bool _showNextStageButton = false;
  Node* _listButton = nullptr;
  Node* _nextButton = nullptr;
  Node* _retryButton = nullptr;
  Node* _closeButton = nullptr;
  ScrollRect* _scroll = nullptr;
  bool _onClicked = false;

 private:
  void ScrollToTop();
  bool _created = false;
};

class ScoreLayer : public LayerBase {
  NZ_COMPONENT(ScoreLayer)
 public:
  static constexpr float kParticleDelay = 0.1f;
  static constexpr const char* kParticleName = "clear";

  // Scene settings: "useScore", "useParticle" (bools), "ParticleScale" (float, default 1),
  // "scoreIcons" (node paths below the screen), "scoreIconOn", "scoreIconOff" (sprite paths).
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void Initialize() override;
  void PreInitialize() override {}

  void OnPointerClickBtnNext();
  void PlayParticle();

  bool _useScore = false;
  bool _useParticle = false;
  float ParticleScale = 1.f;
  std::vector<Image*> _scoreIconList;
  std::string _scoreIconOn, _scoreIconOff;
  Text* _scoreText = nullptr;
  Text* _explaneText = nullptr;

 private:
  std::vector<std::string> _scoreIconPaths;
  bool _created = false;
};

}  // namespace nz
