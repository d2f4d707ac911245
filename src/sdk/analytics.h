#pragma once
// What the game asks of its analytics libraries. The game's screens and managers call them
// through this interface only; whoever owns the libraries for the run (AnalyticsManager, with
// the local stand-ins of analytics_sdk.h) registers itself as the current one, and a device
// build would register the vendors' libraries the same way.
#include <functional>
#include <string>

namespace nz::sdk {

// The dependency states the analytics library's start-up check reports: 0 is available.
enum class DependencyStatus {
  Available = 0,
  UnavailableDisabled = 1,
  UnavailableInvalid = 2,
  UnavailableMissing = 3,
  UnavailablePermission = 4,
  UnavailableUpdateRequired = 5,
  UnavailableUpdating = 6,
  UnavailableOther = 7,
};

class Analytics {
 public:
  // The event a launch sends.
  static constexpr const char* kEventAppOpen = "app_open";

  virtual ~Analytics() = default;

  // The event library (Firebase).
  virtual void SetCollectionEnabled(bool on) = 0;
  virtual void LogEvent(const std::string& name) = 0;
  // Both complete in a later frame, on the main thread.
  virtual void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) = 0;
  virtual void FixDependencies(std::function<void()> done) = 0;
  // The progression library (GameAnalytics).
  virtual void StartProgression() = 0;

  // The analytics of this run (nullptr: none). The first to register stays until it leaves.
  static Analytics* Current() { return _current; }
  static void Register(Analytics* a) {
    if (!_current) _current = a;
  }
  static void Unregister(Analytics* a) {
    if (_current == a) _current = nullptr;
  }

 private:
  static inline Analytics* _current = nullptr;
};

}  // namespace nz::sdk
