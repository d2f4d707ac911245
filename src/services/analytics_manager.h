#pragma once
// Analytics: the three libraries live in AnalyticsManager for the whole run; GameManager starts
// them at start-up, TenjinManager connects Tenjin on its first frame and on every return to the
// foreground.
#include <memory>
#include <string>

#include "engine/component.h"
#include "sdk/analytics_sdk.h"
#include "ui/singleton.h"

namespace nz {

// The game reaches it as sdk::Analytics::Current(); tests and the services folder also see the
// stand-ins themselves.
class AnalyticsManager : public SingletonComponent<AnalyticsManager>, public sdk::Analytics {
  NZ_COMPONENT(AnalyticsManager)
 public:
  AnalyticsManager();
  ~AnalyticsManager() override;

  void SetCollectionEnabled(bool on) override { _firebase.SetAnalyticsCollectionEnabled(on); }
  void LogEvent(const std::string& name) override { _firebase.LogEvent(name); }
  void CheckAndFixDependencies(std::function<void(sdk::DependencyStatus)> done) override {
    _firebase.CheckAndFixDependenciesAsync(std::move(done));
  }
  void FixDependencies(std::function<void()> done) override {
    _firebase.FixDependenciesAsync(std::move(done));
  }
  void StartProgression() override { _gameAnalytics.Initialize(); }

  sdk::AnalyticsRecorder& Recorder() { return _recorder; }
  sdk::FirebaseAnalytics& Firebase() { return _firebase; }
  sdk::GameAnalytics& GameAnalyticsSdk() { return _gameAnalytics; }
  sdk::Tenjin& TenjinSdk() { return _tenjin; }

  // Hidden test: the 31st call sends Tenjin "level_start_" + Status.TenjinStageId.
  void TenjinTest();
  int tenjinCount = 0;
  // Never updated: the fix's result is not kept.
  sdk::DependencyStatus dependencyStatus = sdk::DependencyStatus::UnavailableOther;

 private:
  sdk::AnalyticsRecorder _recorder;
  sdk::FirebaseAnalytics _firebase;
  sdk::GameAnalytics _gameAnalytics;
  sdk::Tenjin _tenjin;
};

class TenjinManager : public SingletonComponent<TenjinManager> {
  NZ_COMPONENT(TenjinManager)
 public:
  // Scene setting "apiKey"; a build's own key replaces the default.
  std::string TENJIN_API_KEY = "NZTKDESKTOP0000000000000000000A1";

  void LoadSettings(const nlohmann::json& settings) override;
  void Start() override;
  void OnApplicationPause(bool paused) override;

  void TenjinConnect();
  void SendEventTenjin(int64_t eventVal);
  int ConnectCount() const { return _connects; }

 private:
  sdk::BaseTenjin* _instance = nullptr;
  int _connects = 0;
};

}  // namespace nz
