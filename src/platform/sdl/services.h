#pragma once
// The desktop's OS services: the browser (through xdg-open, never a shell), SDL message boxes for
// yes/no dialogs, the clipboard for sharing, rumble where a device has it, and reachability from
// the network interfaces. A desktop cannot wake the game days later, so local notifications are
// kept, logged and traced, not shown.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform.h"

struct _SDL_Haptic;

namespace nz {
class Scene;
}

namespace nz::sdl {

struct ServicesOptions {
  std::string opener = "xdg-open";  // program handed a URL to open, as its one argument
  bool dialogs = true;              // false: every dialog answers "no" (tests)
  double toastSeconds = 2.0;
};

class DesktopServices : public IServices {
 public:
  DesktopServices(Scene& scene, ServicesOptions options = {});
  ~DesktopServices() override;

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

  struct Notification {
    int delaySeconds;
    std::string title, body;
  };
  const std::vector<Notification>& Notifications() const { return _notifications; }
  // Waits for the URL openers started so far (tests).
  void WaitForOpeners();

 private:
  struct Pending {
    DialogAnswer answer;
    std::function<void(DialogAnswer)> done;
  };
  Scene& _scene;
  ServicesOptions _opts;
  std::vector<pid_t> _children;
  std::vector<Pending> _pending;
  std::vector<Notification> _notifications;
  _SDL_Haptic* _haptic = nullptr;
  bool _hapticTried = false;
};

}  // namespace nz::sdl
