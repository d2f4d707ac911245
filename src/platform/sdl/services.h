#pragma once
// The desktop's OS services: the browser (through xdg-open, never a shell, with its own output
// kept off the game's console), yes/no dialogs drawn in the game itself (a desktop's own message
// box may have no Japanese font), the clipboard for sharing, rumble where a device has it, and
// reachability from the network interfaces. A desktop cannot wake the game days later: come-back
// reminders are kept while the game runs and shown through the desktop's notification service
// when they fall due.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/platform.h"
#include "platform/sdl/desktop_reminders.h"

struct _SDL_Haptic;

namespace nz {
class Node;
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
  // Reminders fall due by the wall clock, hours apart: a frame a quarter second late is no matter.
  // A dialog on screen waits for a tap or a key, which the window is woken for.
  bool MayRest() const override { return _pending.empty(); }
  // The yes/no dialog on screen (nullptr when none): "YesNoDialog" on top of the canvas, with
  // "title", "message" and the buttons "btn_yes", "btn_no" and (when asked for) "btn_close".
  Node* DialogOnScreen() const { return _dialog; }

  struct Notification {
    int delaySeconds;
    std::string title, body;
  };
  const std::vector<Notification>& Notifications() const { return _notifications; }
  // Waits for the URL openers started so far (tests).
  void WaitForOpeners();
  // Shows the reminders whose time has come (also while the game stands in the background).
  void DeliverDueReminders() { _reminders.DeliverDue(); }
  DesktopReminders& Reminders() { return _reminders; }

 private:
  struct Pending {
    DialogAnswer answer;
    std::function<void(DialogAnswer)> done;
  };
  struct Asked {
    DialogRequest req;
    std::function<void(DialogAnswer)> done;
  };
  struct Opener {
    pid_t pid;
    std::string url;  // as the log may show it
  };
  void Ended(const Opener& o, int status);
  void OpenInGame(Asked asked);
  void Answer(DialogAnswer answer);
  Scene& _scene;
  ServicesOptions _opts;
  std::vector<Opener> _children;
  std::vector<Pending> _pending;
  Node* _dialog = nullptr;
  Asked _asked;               // the question on screen
  std::vector<Asked> _queue;  // asked while another was on screen
  std::vector<Notification> _notifications;
  DesktopReminders _reminders;
  _SDL_Haptic* _haptic = nullptr;
  bool _hapticTried = false;
};

}  // namespace nz::sdl
