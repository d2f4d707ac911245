/*
 * Holds reminders in memory and hands each to a sender once its time has come. Schedule stores a
 * due time on the injected clock, and DeliverDue, meant to be called regularly, takes out what is
 * due and sends it. The default sender opens the session bus on first use and keeps that
 * connection until destruction.
 */
#include "platform/sdl/desktop_reminders.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/log.h"

namespace nz::sdl {

namespace {
double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// The default sender captures this, which is one reason the class can't be copied.
DesktopReminders::DesktopReminders(Now now, Sender send) : _now(std::move(now)), _send(std::move(send)) {
  if (!_now) _now = SteadySeconds;
  if (!_send)
    _send = [this](const std::string& t, const std::string& b) { return SendOverSessionBus(t, b); };
}

DesktopReminders::~DesktopReminders() {
  if (_bus) sd_bus_flush_close_unref(_bus);
}

void DesktopReminders::Schedule(int delaySeconds, const std::string& title,
                                const std::string& body) {
  // A negative delay counts as zero, so the reminder is due at the next DeliverDue.
  _pending.push_back({_now() + std::max(0, delaySeconds), title, body});
}

void DesktopReminders::CancelAll() { _pending.clear(); }

int DesktopReminders::DeliverDue() {
  if (_pending.empty()) return 0;
  double now = _now();
  // Asked every frame: most frames nothing is due, and sorting them out would cost more.
  if (std::none_of(_pending.begin(), _pending.end(), [now](const Reminder& r) { return r.due <= now; }))
    return 0;
  // Due reminders leave _pending before any is sent, so a sender that schedules or cancels can't
  // upset the loop. The stable partition keeps the order of scheduling. One that fails to send is
  // not put back.
  std::vector<Reminder> due;
  auto it = std::stable_partition(_pending.begin(), _pending.end(),
                                  [now](const Reminder& r) { return r.due > now; });
  due.assign(std::make_move_iterator(it), std::make_move_iterator(_pending.end()));
  _pending.erase(it, _pending.end());
  int shown = 0;
  for (auto& r : due)
    if (_send(r.title, r.body)) ++shown;
  return shown;
}

bool DesktopReminders::SendOverSessionBus(const std::string& title, const std::string& body) {
  auto warn = [this](const std::string& why) {
    if (!_warned) Log().info("reminders are not shown on this desktop: {}", why);
    _warned = true;
    return false;
  };
  if (!_busTried) {
    // Set before the attempt, so a failed connection is not tried again for each reminder.
    _busTried = true;
    int rc = sd_bus_open_user(&_bus);
    if (rc < 0) {
      _bus = nullptr;
      return warn(std::string("no session bus (") + std::strerror(-rc) + ")");
    }
    // A service that hangs must not hold the game up for long.
    sd_bus_set_method_call_timeout(_bus, 2'000'000);
  }
  if (!_bus) return warn("no session bus");
  // In the call below the two zeros after the body are the lengths of the empty actions and hints
  // arrays, and -1 leaves the display time to the service.
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
  int rc = sd_bus_call_method(_bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                              "org.freedesktop.Notifications", "Notify", &error, &reply,
                              "susssasa{sv}i", "nazotoki", 0u, "", title.c_str(), body.c_str(), 0,
                              0, -1);
  bool ok = rc >= 0;
  if (!ok) warn(std::string("the notification service did not answer (") +
                (error.message ? error.message : std::strerror(-rc)) + ")");
  // Released only after the warning has read its message.
  sd_bus_error_free(&error);
  if (reply) sd_bus_message_unref(reply);
  if (ok) Log().info("reminder shown: {}", title);
  return ok;
}

}  // namespace nz::sdl
