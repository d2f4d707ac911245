#pragma once
// What the game asks of its analytics libraries. The game's screens and managers call them
// through this interface only. The libraries' own code says how to make them (the local
// stand-ins of analytics_sdk.h do, from the build's sdk library; a device build would link the
// vendors' instead); AnalyticsManager makes them for the run and registers them as the current
// ones.
#include <functional>
#include <memory>
#include <string>

namespace nz {
class Component;
}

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
  // The attribution library (Tenjin). Connecting takes the instance of the key anew; an event
  // goes through the instance taken last (the key's when there is none yet).
  virtual void ConnectAttribution(const std::string& apiKey) = 0;
  virtual void SendAttributionEvent(const std::string& apiKey, const std::string& name) = 0;
  // How the instance taken last prints in the log ("" when none).
  virtual std::string AttributionInstance() const = 0;

  // How the build makes its libraries, for the component that owns them for the run (their
  // completions and records go through its scene). Set once, by the libraries' own code.
  using Maker = std::unique_ptr<Analytics> (*)(Component& owner);
  static void SetMaker(Maker make) { _maker = make; }
  // The build's libraries; nullptr when the build carries none.
  static std::unique_ptr<Analytics> Make(Component& owner) {
    return _maker ? _maker(owner) : nullptr;
  }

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
  static inline Maker _maker = nullptr;
};

}  // namespace nz::sdk
