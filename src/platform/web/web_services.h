#pragma once
// The phone browser's services: links open in a new tab (the same allow-list as the desktop),
// sharing through the Web Share sheet or else a copy with a notice, reminders through the
// Notifications API once the player allows them, the yes/no dialog drawn by the page in
// Japanese, a buzz through the vibration API, reachability from navigator.onLine.
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/platform.h"

namespace nz {
class Scene;
}

namespace nz::web {

class WebServices : public IServices {
 public:
  explicit WebServices(Scene& scene);
  ~WebServices() override;

  bool OpenURL(const std::string& url) override;
  void ShowDialog(const DialogRequest& req, std::function<void(DialogAnswer)> done) override;
  bool Share(const std::string& text, const std::string& link) override;
  void ScheduleNotification(int delaySeconds, const std::string& title,
                            const std::string& body) override;
  void CancelNotifications() override;
  void Haptic() override;
  bool IsNetworkReachable() override;
  bool HasTouchScreen() override;
  void Poll() override;
  // A dialog waits for the player's tap on the page, which wakes the frame loop itself.
  bool MayRest() const override { return _answered.empty(); }

  // The page's answer to dialog id (0 yes, 1 no, 2 close).
  void Answer(int id, int answer);

 private:
  Scene& _scene;
  int _nextDialog = 1;
  std::unordered_map<int, std::function<void(DialogAnswer)>> _open;
  std::vector<std::pair<int, DialogAnswer>> _answered;
};

}  // namespace nz::web
