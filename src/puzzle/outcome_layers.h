#pragma once
// The screens after a puzzle: the clear screen (a short celebration), the miss screen, the retry
// screen that sends the player back to the same puzzle, and the answer screen that shows the
// answer illustration with its explanation and moves the story on by one talk.
#include <string>

#include "ads/ad_policy.h"
#include "ui/layer.h"

namespace nz {

class Image;
class Node;
class ScrollRect;
class Text;

// Plays a sound effect through the scene's sound manager, if there is one.
void PlayOutcomeSE(Component& from, const std::string& id);

class ClearLayer : public LayerBase {
  NZ_COMPONENT(ClearLayer)
 public:
  static constexpr float kParticleDelay = 0.1f;
  static constexpr float kParticleTime = 1.5f;
  static constexpr const char* kParticleName = "StarFieldSimple";

  // Scene settings: "useParticle" (bool), "ParticleScale" (float, default 1).
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void Initialize() override;
  void PreInitialize() override {}

  void OnDisable() override { _ads.OnLeave(); }
  void OnPointerClickBtnNext();
  void OnPointerBtnTrapClose() { _ads.OnPointerBtnTrapClose(); }
  void PlayParticle();
  void HideParticle();

  bool useParticle = true;  // the scene may switch it off
  float ParticleScale = 1.f;
  Node* _particle = nullptr;
  // The entry's ad moment: the trap panel "Trap", the ad frame "AD" and the trap's lock.
  ads::ResultAdSite _ads;

 private:
  bool _created = false;
};

class MissLayer : public LayerBase {
  NZ_COMPONENT(MissLayer)
 public:
  void Create() override;
  void Initialize() override;
  void PreInitialize() override {}
  void OnDisable() override { _ads.OnLeave(); }
  void OnPointerClickBtnNext();
  void OnPointerBtnTrapClose() { _ads.OnPointerBtnTrapClose(); }
  ads::ResultAdSite _ads;

 private:
  bool _created = false;
};

class RetryLayer : public LayerBase {
  NZ_COMPONENT(RetryLayer)
 public:
  static constexpr const char* kAnswerMessage =
      "動画を再生すると答えを見ることができます。動画をみますか?";

  void Create() override;
  void Initialize() override;
  void PreInitialize() override {}
  static constexpr float kRectangleDelay = 0.5f;  // the buttons wait for the rectangle
  static constexpr float kVideoDelay = 0.5f;      // after the yes, the video

  void OnPointerClickBtnRetry();
  // Asks whether to watch a video for the answer; watched to the end, the puzzle counts as
  // cleared. When no video can be had the player is told so and keeps the retry.
  void OnPointerClickBtnAnswer();
  void RetryShowRectangle();
  // What the paid-out video does: on to the clear screen.
  void OnReward();

  bool _isShownRectangle = false;
  Node* _btnAnswer = nullptr;
  Node* _AD = nullptr;

 private:
  bool _created = false;
};

class NextLayer : public LayerBase {
  NZ_COMPONENT(NextLayer)
 public:
  void Create() override;
  void Initialize() override;
  // Scrolls the explanation back to its top.
  void PreInitialize() override;
  void OnPointerClickBtnNext();
  // Stops the music and plays the result music (kept for the screen's own use; nothing calls it).
  void CheckSound();

  Node* _answerObj = nullptr;
  Image* _answerImage = nullptr;
  Text* _answerText = nullptr;
  ScrollRect* _textScroll = nullptr;

 private:
  void SetAnswerData();
  void ScrollToTop();
  bool _created = false;
};

}  // namespace nz
