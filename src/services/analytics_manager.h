#pragma once
// Analytics: the three libraries live in AnalyticsManager for the whole run; GameManager starts
// them at start-up, TenjinManager connects Tenjin on its first frame and on every return to the
// foreground.
#include <memory>
#include <string>

#include "engine/component.h"
#include "sdk/analytics.h"
#include "ui/singleton.h"

namespace nz {

// Holds the build's analytics libraries (sdk::Analytics::Make) for the run and registers them:
// the game reaches them as sdk::Analytics::Current(). Which libraries they are is the build's
// (the local stand-ins here); this folder sees only the interface.
class AnalyticsManager : public SingletonComponent<AnalyticsManager> {
  NZ_COMPONENT(AnalyticsManager)
 public:
  AnalyticsManager();
  ~AnalyticsManager() override;

  // nullptr in a build that carries no analytics libraries.
  sdk::Analytics* Libraries() { return _libraries.get(); }

  // Hidden test: the 31st call sends Tenjin "level_start_" + Status.TenjinStageId.
  void TenjinTest();
  int tenjinCount = 0;
  // Never updated: the fix's result is not kept.
  sdk::DependencyStatus dependencyStatus = sdk::DependencyStatus::UnavailableOther;

 private:
  std::unique_ptr<sdk::Analytics> _libraries;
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
  int _connects = 0;
};

}  // namespace nz
