// Come-back reminders on a desktop: held with their due times, shown when they fall due,
// dropped on return, and only logged where there is no session bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/desktop_reminders.h"

namespace nz::test {
namespace {

using sdl::DesktopReminders;

// One delivery as the show callback saw it, stamped with the fake clock's reading at that moment.
struct Shown {
  double at;
  std::string title, body;
};

TEST(DesktopReminders, EachIsShownWhenItFallsDueAndNotBefore) {
  double now = 1000;
  std::vector<Shown> shown;
  // The clock lambda reads the local now by reference, so assigning to now moves time without any
  // waiting.
  DesktopReminders r([&] { return now; },
                     [&](const std::string& t, const std::string& b) {
                       shown.push_back({now, t, b});
                       return true;
                     });
  r.Schedule(259200, "Come Back!!", "three");
  r.Schedule(604800, "Come Back!!", "seven");
  // Due times are the 1000 at scheduling plus the delay: 260200 and 605800. A tenth of a second
  // earlier must give 0, the exact moment 1, and the last step shows that neither is delivered
  // twice.
  struct Step {
    double at;
    int shownNow;
  } steps[] = {{1000, 0}, {1000 + 259199.9, 0}, {1000 + 259200, 1}, {1000 + 604799.9, 0},
               {1000 + 604800, 1}, {1000 + 900000, 0}};
  for (auto& s : steps) {
    now = s.at;
    EXPECT_EQ(r.DeliverDue(), s.shownNow) << s.at;
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].body, "three");
  EXPECT_EQ(shown[1].body, "seven");
  EXPECT_EQ(r.Pending(), 0u);
}

TEST(DesktopReminders, CancelledOnesAreNeverShownAndNewOnesCountFromTheirOwnSchedule) {
  double now = 0;
  int shown = 0;
  DesktopReminders r([&] { return now; }, [&](const std::string&, const std::string&) {
    ++shown;
    return true;
  });
  r.Schedule(259200, "Come Back!!", "three");
  now = 86400;  // back after a day
  r.CancelAll();
  EXPECT_EQ(r.Pending(), 0u);
  r.Schedule(259200, "Come Back!!", "three");  // away again
  now = 259200;
  EXPECT_EQ(r.DeliverDue(), 0) << "three days from the first departure is not yet due";
  // The second Schedule was made at 86400, so it falls due at 345600, not at 259200.
  now = 86400 + 259200;
  EXPECT_EQ(r.DeliverDue(), 1);
  EXPECT_EQ(shown, 1);
}

TEST(DesktopReminders, WithoutASessionBusNothingIsShown) {
  // Copied into strings because the pointers getenv returns need not survive the setenv and
  // unsetenv calls below.
  std::string oldAddr = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  std::string oldRun = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/nazotoki-test-bus", 1);
  // A session bus is commonly found at a socket in this folder too, so a bad address alone might
  // not rule one out.
  unsetenv("XDG_RUNTIME_DIR");
  {
    double now = 0;
    DesktopReminders r([&] { return now; });
    EXPECT_FALSE(r.SendOverSessionBus("Come Back!!", "three"));
    // With no delay it is due at once, so the 0 from DeliverDue means it could not be shown, not
    // that it was early.
    r.Schedule(0, "Come Back!!", "three");
    EXPECT_EQ(r.DeliverDue(), 0);
    EXPECT_EQ(r.Pending(), 0u) << "a reminder that cannot be shown is not kept for ever";
  }
  // Later tests in this process see the same environment, so the address is put back, or removed
  // if it was empty.
  if (oldAddr.empty()) unsetenv("DBUS_SESSION_BUS_ADDRESS"); else setenv("DBUS_SESSION_BUS_ADDRESS", oldAddr.c_str(), 1);
  if (!oldRun.empty()) setenv("XDG_RUNTIME_DIR", oldRun.c_str(), 1);
}

}  // namespace
}  // namespace nz::test
