#pragma once
// Local stand-ins for the three analytics libraries (Firebase Analytics, GameAnalytics, Tenjin).
// They keep the calls the game makes of the real libraries and perform none: every call is
// recorded, written to the log ("[sdk] ...") and to the run's trace as an "analytics" event
// {sdk, call, arg}. A device build would put the vendors' libraries behind the same classes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/analytics.h"

namespace nz {
class Component;
}

namespace nz::sdk {

struct AnalyticsCall {
  std::string sdk;   // "firebase", "gameanalytics", "tenjin"
  std::string call;  // "SetAnalyticsCollectionEnabled", "LogEvent", "Connect"...
  std::string arg;   // the event name, the key, "true"... ("" when none)
};

// Where a stand-in reports: the owner's scene (trace, timed completions).
class AnalyticsRecorder {
 public:
  explicit AnalyticsRecorder(Component* owner) : _owner(owner) {}
  void Record(const std::string& sdk, const std::string& call, const std::string& arg = "");
  const std::vector<AnalyticsCall>& Calls() const { return _calls; }
  // Calls of one sdk and call name (tests).
  int Count(const std::string& sdk, const std::string& call, const std::string& arg = "") const;
  Component* Owner() const { return _owner; }

 private:
  Component* _owner;
  std::vector<AnalyticsCall> _calls;
};

class FirebaseAnalytics {
 public:
  static constexpr const char* EventAppOpen = Analytics::kEventAppOpen;
  explicit FirebaseAnalytics(AnalyticsRecorder& rec) : _rec(rec) {}
  void SetAnalyticsCollectionEnabled(bool on);
  void LogEvent(const std::string& name);
  // Completes in a later frame of the owner's scene with the result set below.
  void CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done);
  void FixDependenciesAsync(std::function<void()> done);
  // What the next check reports (this desktop build has everything it needs).
  void SetCheckResult(DependencyStatus s) { _result = s; }
  bool CollectionEnabled() const { return _collection; }

 private:
  AnalyticsRecorder& _rec;
  DependencyStatus _result = DependencyStatus::Available;
  bool _collection = false;
};

class GameAnalytics {
 public:
  explicit GameAnalytics(AnalyticsRecorder& rec) : _rec(rec) {}
  void Initialize();
  bool Initialized() const { return _initialized; }

 private:
  AnalyticsRecorder& _rec;
  bool _initialized = false;
};

class BaseTenjin {
 public:
  BaseTenjin(AnalyticsRecorder& rec, std::string apiKey) : _rec(rec), _apiKey(std::move(apiKey)) {}
  void Connect();
  void SendEvent(const std::string& name);
  const std::string& ApiKey() const { return _apiKey; }
  // How the instance prints in the log.
  std::string Describe() const { return "BaseTenjin(" + _apiKey + ")"; }

 private:
  AnalyticsRecorder& _rec;
  std::string _apiKey;
};

// Tenjin hands out one instance per API key.
class Tenjin {
 public:
  explicit Tenjin(AnalyticsRecorder& rec) : _rec(rec) {}
  BaseTenjin* GetInstance(const std::string& apiKey);

 private:
  AnalyticsRecorder& _rec;
  std::vector<std::unique_ptr<BaseTenjin>> _instances;
};

// The three stand-ins as the game's analytics: what Analytics::Make gives in this build.
class LocalAnalytics : public Analytics {
 public:
  explicit LocalAnalytics(Component* owner)
      : _recorder(owner), _firebase(_recorder), _gameAnalytics(_recorder), _tenjin(_recorder) {}

  void SetCollectionEnabled(bool on) override { _firebase.SetAnalyticsCollectionEnabled(on); }
  void LogEvent(const std::string& name) override { _firebase.LogEvent(name); }
  void CheckAndFixDependencies(std::function<void(DependencyStatus)> done) override {
    _firebase.CheckAndFixDependenciesAsync(std::move(done));
  }
  void FixDependencies(std::function<void()> done) override {
    _firebase.FixDependenciesAsync(std::move(done));
  }
  void StartProgression() override { _gameAnalytics.Initialize(); }
  void ConnectAttribution(const std::string& apiKey) override;
  void SendAttributionEvent(const std::string& apiKey, const std::string& name) override;
  std::string AttributionInstance() const override {
    return _attribution ? _attribution->Describe() : "";
  }

  AnalyticsRecorder& Recorder() { return _recorder; }
  FirebaseAnalytics& Firebase() { return _firebase; }
  GameAnalytics& GameAnalyticsSdk() { return _gameAnalytics; }
  Tenjin& TenjinSdk() { return _tenjin; }

 private:
  AnalyticsRecorder _recorder;
  FirebaseAnalytics _firebase;
  GameAnalytics _gameAnalytics;
  Tenjin _tenjin;
  BaseTenjin* _attribution = nullptr;
};

}  // namespace nz::sdk
