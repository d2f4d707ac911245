#pragma once
// The headless platform: no window, no audio device. What the game asks of the machine (open a
// URL, share, notifications, native dialogs, haptics) is recorded in the trace instead of done;
// native dialogs are answered from a queue the input script fills ("no" when it is empty), and
// full-screen ads end the way the script queued.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform.h"

namespace nz {
class Scene;
}

namespace nz::headless {

class Services : public IServices {
 public:
  explicit Services(Scene& scene) : _scene(scene) {}

  bool OpenURL(const std::string& url) override;
  void ShowDialog(const DialogRequest& req, std::function<void(DialogAnswer)> done) override;
  bool Share(const std::string& text, const std::string& link) override;
  void ScheduleNotification(int delaySeconds, const std::string& title,
                            const std::string& body) override;
  void CancelNotifications() override;
  void Haptic() override;
  bool IsNetworkReachable() override { return _reachable; }
  bool HasTouchScreen() override { return _touchScreen; }
  void Poll() override;
  bool MayRest() const override { return _pending.empty(); }

  // Headless runs play a desktop unless a test says it holds a phone.
  void SetTouchScreen(bool touch) { _touchScreen = touch; }

  void SetNetworkReachable(bool reachable) { _reachable = reachable; }
  void QueueDialogAnswer(DialogAnswer answer) { _answers.push_back(answer); }
  // How the next full-screen ad ends: "reward", "close" or "fail".
  void QueueAdOutcome(const std::string& outcome) { _adOutcomes.push_back(outcome); }
  // The next queued ad outcome, or "" when none was queued.
  std::string TakeAdOutcome() override;

  int HapticCount() const { return _haptics; }

 private:
  struct PendingDialog {
    DialogAnswer answer;
    std::function<void(DialogAnswer)> done;
  };
  Scene& _scene;
  bool _reachable = true;
  bool _touchScreen = false;
  int _haptics = 0;
  std::deque<DialogAnswer> _answers;
  std::deque<std::string> _adOutcomes;
  std::vector<PendingDialog> _pending;
};

// The platform in use, when it is the headless one (the ad stand-ins ask it for outcomes).
Services* Current(Scene& scene);

}  // namespace nz::headless
