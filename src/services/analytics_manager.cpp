/*
 * Owns the analytics libraries for the run and drives the attribution one. AnalyticsManager makes
 * and registers them on construction; TenjinManager looks them up through
 * AnalyticsManager::Instance() at each use and skips the call when there are none. Connecting
 * again on return to the foreground takes the instance anew, and TenjinTest sends its event
 * through TenjinManager.
 */
#include "services/analytics_manager.h"

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/sound.h"

namespace nz {

NZ_REGISTER_COMPONENT(AnalyticsManager);
NZ_REGISTER_COMPONENT(TenjinManager);

// Make gets this object while it is still being constructed, so a maker should only store the
// reference, as LocalAnalytics does.
AnalyticsManager::AnalyticsManager() : _libraries(sdk::Analytics::Make(*this)) {
  if (_libraries)
    sdk::Analytics::Register(_libraries.get());
  else
    Log().error("### AnalyticsManager: this build carries no analytics libraries");
}

AnalyticsManager::~AnalyticsManager() {
  // Must come before _libraries is freed, which happens after this body, or Current() would
  // dangle.
  if (_libraries) sdk::Analytics::Unregister(_libraries.get());
}

void AnalyticsManager::TenjinTest() {
  ++tenjinCount;
  Log().info("Tenjin Test Count = {}", tenjinCount);
  if (tenjinCount <= 30) return;
  if (Scene* s = GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE("btn_click");
  // Starting again from zero means another 31 calls before the next event.
  tenjinCount = 0;
  Log().info("### Tenjin Test Ready");
  // Before the content has arrived the configuration reads as zeros.
  if (TenjinManager* tenjin = TenjinManager::Instance())
    tenjin->SendEventTenjin(RemoteDataManager::GetStatus().TenjinStageId);
  Log().info("### Tenjin Test Done");
}

void TenjinManager::LoadSettings(const nlohmann::json& settings) {
  if (settings.contains("apiKey") && settings["apiKey"].is_string())
    TENJIN_API_KEY = settings["apiKey"].get<std::string>();
}

void TenjinManager::Start() {
  if (IsDuplicate()) return;
  TenjinConnect();
}

void TenjinManager::OnApplicationPause(bool paused) {
  if (IsDuplicate()) return;
  if (!paused) TenjinConnect();
}

void TenjinManager::TenjinConnect() {
  AnalyticsManager* analytics = AnalyticsManager::Instance();
  sdk::Analytics* libraries = analytics ? analytics->Libraries() : nullptr;
  if (!libraries) return;
  libraries->ConnectAttribution(TENJIN_API_KEY);
  // Counts only connects that reached a library, not attempts that returned above.
  ++_connects;
  Log().info("Tenjin Instance  = {}", libraries->AttributionInstance());
}

void TenjinManager::SendEventTenjin(int64_t eventVal) {
  Log().info("Tenjin SendEventTenjin Call");
  AnalyticsManager* analytics = AnalyticsManager::Instance();
  sdk::Analytics* libraries = analytics ? analytics->Libraries() : nullptr;
  if (!libraries) return;
  // A stage id of 12 gives "level_start_12"; a zero configuration gives "level_start_0", which is
  // still sent.
  std::string name = "level_start_" + std::to_string(eventVal);
  libraries->SendAttributionEvent(TENJIN_API_KEY, name);
  Log().info("Tenjin SendEventTenjin = {}", name);
}

}  // namespace nz
