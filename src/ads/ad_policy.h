#pragma once
// The placement policy: which ad the player sees at each ad moment. The counters live on
// GameManager; the rules every placement site shares are here, so the screens only name their
// moment:
//   - CountReached: a counted moment (counter + 1, reached at counter >= threshold);
//   - RectangleRule / TrapRule: one draw of the source, stored and shown;
//   - ResultAdSite: the result screens' ad moment on entry (a trap every so many entries over a
//     blocking panel, else a rectangle, else the banner) with the trap's close and the lock on
//     the screen's forward button;
//   - ShowRewardedFor: a rewarded video that pays a screen, with word to the player when none
//     can be had.
#include <cstdint>
#include <functional>
#include <string>

#include "ads/max_ad_manager.h"
#include "ads/rectangle_managers.h"
#include "engine/component.h"
#include "engine/scheduler.h"
#include "state/game_manager.h"
#include "ui/layer.h"
#include "ui/singleton.h"

namespace nz {

class Node;
struct Status;

// GameManager's ad side: set-up, the hides and the banner; and the header's list button.
class AdPolicy : public SingletonComponent<AdPolicy>, public IAdPolicy {
  NZ_COMPONENT(AdPolicy)
 public:
  void Start() override;
  void SetupAdmob(int slot) override;
  void SetupAdg() override;
  void HideRectangle() override;
  void HideTrapRectangle() override;
  void ShowBanner() override;
  // The header's list button: counted; at the threshold an interstitial (the counter kept).
  void OnListPress();

  // ---- what the screen in front shows. A rectangle or trap belongs to the screen or dialog it
  // was shown for (its node): while a dialog is in front of that owner it is out of sight (it
  // comes back as it was once the dialog has gone), and when the owner screen is left it goes,
  // with the banner back if that screen's entry had put it away.
  void Placed(bool trap, int code, Node* owner);
  void BannerAwayFor(Node* owner);
  void OnDialogsChanged();
  void OnScreenLeft(Node* screen);
  // The screen or dialog the player sees in front now.
  Node* Front() const;

 private:
  struct Placement {
    int code = -1;  // -1: nothing up
    Node* owner = nullptr;
    bool concealed = false;
  };
  void Conceal(bool trap, Placement& p, bool concealed);
  void Watch(Node* owner);
  void Reveal();
  Placement _rect, _trap;
  Node* _bannerOwner = nullptr;
  TimedCall _reveal;
};

namespace ads {

// What a player is told when no video can be had.
inline constexpr const char* kNoVideoNotice = "動画を準備できませんでした";
inline constexpr float kTrapCloseDelay = 0.5f;

// counter + 1; true when it has reached the threshold (counter >= threshold), then back to 0
// when reset is asked.
bool CountReached(int32_t& counter, int64_t threshold, bool reset = true);

// The normal rectangle: one draw, stored in CurrentRectangle, shown at that place for a screen
// or dialog (by default the one in front).
void RectangleRule(RectanglePosition position, const Component* site = nullptr);
// The trap rectangle: one draw of the trap weights, stored in CurrentTrapRectangle, shown; false
// (nothing shown) when the drawn source has no ad to show.
bool TrapRule(const Component* site = nullptr);
// Whether the trap source of a choice code has an ad to show.
bool TrapReady(int code);
// Shows the source of a choice code (2, then 1, then any other non-zero, else slot 1).
void ShowRectangleCode(int code, RectanglePosition position);
void ShowTrapCode(int code);
// The banner put away; site: the screen whose entry does it (it comes back when that screen is
// left), nullptr for one that brings it back itself.
void HideBanner(const Component* site = nullptr);
// True when the interstitial went on screen.
bool ShowInterstitial();

// A rewarded video for a screen: pay runs when it has been watched to the end. When no video
// can be had (none ready, or it failed to display) the player is told so and, with
// grantWithoutVideo, paid all the same.
void ShowRewardedFor(Component& screen, std::function<void()> pay, bool grantWithoutVideo);
// A short notice over the game, gone by itself after a moment.
void ShowNotice(Component& from, const std::string& text);

// The result screens' ad moment and trap (clear, miss, good clear, bad end).
class ResultAdSite {
 public:
  struct Options {
    bool closeDelay = true;          // the trap closes only 0.5 s after it appears
    bool unlockWhenShown = false;    // the forward button works as soon as the trap is up
    const char* trapTimeLog = "### Clear TrapTime = ";
    const char* trapLog = "=== Trap ===";  // "" for none
  };

  // Finds "Trap" (with "Trap/btn_close") and "AD" below the screen and wires the close button.
  void Bind(LayerBase& screen, Options options);
  // Entry: banner hidden; the counter against its threshold; the trap, a rectangle or the banner.
  void OnEntry(int32_t& counter, int64_t threshold);
  // TrapTime seconds after the trap fell due.
  void ShowTrap();
  // The trap's close button.
  void OnPointerBtnTrapClose();
  // The screen is left: a trap not yet shown is dropped and an open one put away, so it never
  // turns up over another screen and the lock never outlives the screen.
  void OnLeave();
  // The screen's forward button is locked.
  bool Locked() const { return _isTrap; }

  Node* _trapBg = nullptr;
  Node* _AD = nullptr;
  bool _isTrap = false;
  bool _readyTrap = false;

 private:
  void SetPanel(bool shown);
  LayerBase* _screen = nullptr;
  Options _opt;
};

}  // namespace ads
}  // namespace nz
