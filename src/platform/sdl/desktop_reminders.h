#pragma once
// Come-back reminders on a desktop. A phone keeps them for days after the game has gone; a
// desktop process can only keep them while it runs (in the background, say). Each is held with
// its due time and, when that comes, shown through the desktop's notification service
// (org.freedesktop.Notifications on the session bus). Without a session bus they are only
// logged.
#include <functional>
#include <string>
#include <vector>

struct sd_bus;

namespace nz::sdl {

class DesktopReminders {
 public:
  // Seconds on a clock that never goes back (steady); the default reads the machine's.
  using Now = std::function<double()>;
  // How a due reminder is shown; the default sends it over the session bus.
  using Sender = std::function<bool(const std::string& title, const std::string& body)>;

  explicit DesktopReminders(Now now = {}, Sender send = {});
  ~DesktopReminders();
  DesktopReminders(const DesktopReminders&) = delete;
  DesktopReminders& operator=(const DesktopReminders&) = delete;

  void Schedule(int delaySeconds, const std::string& title, const std::string& body);
  void CancelAll();
  // Shows every reminder whose time has come; returns how many were shown.
  int DeliverDue();
  size_t Pending() const { return _pending.size(); }

  // One notification through the session bus; false (logged once) when there is none or the
  // service does not answer.
  bool SendOverSessionBus(const std::string& title, const std::string& body);

 private:
  struct Reminder {
    double due;
    std::string title, body;
  };
  Now _now;
  Sender _send;
  std::vector<Reminder> _pending;
  sd_bus* _bus = nullptr;
  bool _busTried = false;
  bool _warned = false;
};

}  // namespace nz::sdl
