#pragma once
// The two screens a section can end on: the good clear and the bad end. Each wipes its logo in,
// may play a particle burst, and its next button leads back into the story: after a good clear
// at the talk after the clear talk, after a bad end at the talk the bad-end talk jumps to.
#include <string>

#include "ads/ad_policy.h"
#include "ads/max_ad_manager.h"
#include "content/content.h"
#include "engine/routine.h"
#include "ui/layer.h"

namespace nz {

class GameManager;
class Image;
class Node;
class SoundManager;

namespace ending {
inline constexpr float kLogoDelay = 0.1f;      // the wipe starts after the entry
inline constexpr float kParticleDelay = 0.1f;  // the burst, likewise
inline constexpr const char* kParticle = "clear";
inline constexpr float kParticleX = 0, kParticleY = 2, kParticleZ = 10;
inline constexpr int kGoodWipeFrames = 120, kGoodWipeDivisor = 120;  // ends fully shown
inline constexpr int kBadWipeFrames = 270, kBadWipeDivisor = 300;    // stops at 0.9
}  // namespace ending

// What both ending screens share; the subclasses fill in the points where they differ.
class EndingLayerBase : public LayerBase, public IAfterInterstitial {
 public:
  // ---- LayerBase
  void Create() override;
  void Initialize() override;
  void PreInitialize() override {}
  // Settings: "useParticle", "ParticleScale"; also read from a child node "Settings" carrying
  // an EndingLayerSettings, so the layout file can hold them.
  void LoadSettings(const nlohmann::json& s) override;

  void OnDisable() override { _ads.OnLeave(); }

  void LogoMovement();
  // Every so many presses go through an interstitial, after which the story goes on.
  void OnPointerClickBtnNext();
  void OnPointerBtnTrapClose() { _ads.OnPointerBtnTrapClose(); }
  void ShowTrap() { _ads.ShowTrap(); }
  virtual void ShowNovelLayer() = 0;

  // The logo's wipe position, 0 (hidden) to 1 (whole); drawn as the logo image's fill.
  float FadeThreshold() const { return _fadeThreshold; }
  bool IsWiping() const { return IsRoutineRunning(_wipeRoutine); }

  bool useParticle = false;
  float ParticleScale = 1.f;
  Node* _btnNext = nullptr;
  Image* _title = nullptr;
  // The entry's ad moment: the trap panel "Trap", the ad frame "AD" and the next button's lock.
  ads::ResultAdSite _ads;

 protected:
  virtual void OnEntry() {}
  // The word the interstitial's request carries ("good" / "bad").
  virtual const char* TriggerWord() const = 0;
  // The continue step: the rectangle put away, the banner back.
  void LeaveAds();
  virtual const char* EntrySound() const = 0;
  virtual int WipeFrames() const = 0;
  virtual int WipeDivisor() const = 0;
  void SetThreshold(float t);
  // Back into the story at the position now in GameManager, as a fresh entry.
  void EnterNovelLayer();
  GameManager* GM() const;
  SoundManager* Sound() const;

 private:
  void ApplySettings(const nlohmann::json& s);
  void PlayParticle();
  Routine Wipe();
  nlohmann::json _settings;
  float _fadeThreshold = 0;
  RoutineId _wipeRoutine = 0;
  bool _created = false;
};

class GoodClearLayer : public EndingLayerBase {
  NZ_COMPONENT(GoodClearLayer)
 public:
  // Moves on to the talk after the clear talk (wrapping over sections and chapters), saves the
  // position and re-enters the story.
  void ShowNovelLayer() override;
  void ContinueAfterInterstitial() override { ShowNovelLayer(); }

 protected:
  // The caption under the logo reads the clear talk's own words ("第一章　完" at a chapter's
  // end, "事件解決" when the case is solved); a clear talk without words keeps the layout's.
  void OnEntry() override;
  const char* TriggerWord() const override { return "good"; }
  const char* EntrySound() const override { return "result_clear3"; }
  int WipeFrames() const override { return ending::kGoodWipeFrames; }
  int WipeDivisor() const override { return ending::kGoodWipeDivisor; }

 private:
  std::string _layoutCaption;
  bool _captionRead = false;
};

class BadEndLayer : public EndingLayerBase {
  NZ_COMPONENT(BadEndLayer)
 public:
  // Goes to the talk the bad-end talk jumps to (unsaved) and re-enters the story.
  void ShowNovelLayer() override;
  void DoShowNovelLayer() { ShowNovelLayer(); }
  void ContinueAfterInterstitial() override { DoShowNovelLayer(); }

  const Talk& CurrentTalkData() const { return currentTalkData; }

  const Chapter* chapterData = nullptr;
  const Section* currentSectionData = nullptr;
  Talk currentTalkData;  // a copy, read again on every entry

 protected:
  // Pauses the music and reads the bad-end talk at the current position.
  void OnEntry() override;
  const char* TriggerWord() const override { return "bad"; }
  const char* EntrySound() const override { return "result_miss3"; }
  int WipeFrames() const override { return ending::kBadWipeFrames; }
  int WipeDivisor() const override { return ending::kBadWipeDivisor; }
};

}  // namespace nz
