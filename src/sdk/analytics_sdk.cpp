#include "sdk/analytics_sdk.h"

#include "engine/component.h"
#include "engine/log.h"
#include "engine/scene.h"

namespace nz::sdk {

void AnalyticsRecorder::Record(const std::string& sdk, const std::string& call,
                               const std::string& arg) {
  _calls.push_back({sdk, call, arg});
  if (arg.empty())
    Log().info("[sdk] {}.{}", sdk, call);
  else
    Log().info("[sdk] {}.{}({})", sdk, call, arg);
  // Without an owner or a scene the call is still kept and logged; only the trace event is
  // dropped.
  if (Scene* s = _owner ? _owner->GetScene() : nullptr)
    s->GetTrace().Event("analytics", {{"sdk", sdk}, {"call", call}, {"arg", arg}});
}

int AnalyticsRecorder::Count(const std::string& sdk, const std::string& call,
                             const std::string& arg) const {
  int n = 0;
  // An empty arg matches any argument: Count("firebase", "LogEvent") counts every event, whatever
  // its name.
  for (const auto& c : _calls)
    if (c.sdk == sdk && c.call == call && (arg.empty() || c.arg == arg)) ++n;
  return n;
}

namespace {
// Library completions arrive on the main thread in a later frame, as the real ones do.
void Later(AnalyticsRecorder& rec, const std::string& name, std::function<void()> fn) {
  if (Component* owner = rec.Owner(); owner && owner->GetScene()) {
    owner->Invoke(name, 1.0f / 60.0f, std::move(fn));
    return;
  }
  // With no scene to time it, fn runs inside the caller, so whatever the callback needs must be
  // set before asking.
  fn();
}
}  // namespace

void FirebaseAnalytics::SetAnalyticsCollectionEnabled(bool on) {
  _collection = on;
  _rec.Record("firebase", "SetAnalyticsCollectionEnabled", on ? "true" : "false");
}

void FirebaseAnalytics::LogEvent(const std::string& name) {
  _rec.Record("firebase", "LogEvent", name);
}

void FirebaseAnalytics::CheckAndFixDependenciesAsync(std::function<void(DependencyStatus)> done) {
  _rec.Record("firebase", "CheckAndFixDependenciesAsync");
  // Copied now, so a SetCheckResult made while this answer is pending affects later checks only.
  DependencyStatus result = _result;
  Later(_rec, "FirebaseCheckDependencies", [done = std::move(done), result] {
    if (done) done(result);
  });
}

void FirebaseAnalytics::FixDependenciesAsync(std::function<void()> done) {
  _rec.Record("firebase", "FixDependenciesAsync");
  Later(_rec, "FirebaseFixDependencies", [done = std::move(done)] {
    if (done) done();
  });
}

void GameAnalytics::Initialize() {
  _initialized = true;
  _rec.Record("gameanalytics", "Initialize");
}

void BaseTenjin::Connect() { _rec.Record("tenjin", "Connect"); }

void BaseTenjin::SendEvent(const std::string& name) { _rec.Record("tenjin", "SendEvent", name); }

BaseTenjin* Tenjin::GetInstance(const std::string& apiKey) {
  _rec.Record("tenjin", "GetInstance", apiKey);
  // Instances are held by pointer, so one handed out earlier, such as _attribution, stays valid
  // when the vector grows.
  for (auto& i : _instances)
    if (i->ApiKey() == apiKey) return i.get();
  _instances.push_back(std::make_unique<BaseTenjin>(_rec, apiKey));
  return _instances.back().get();
}

void LocalAnalytics::ConnectAttribution(const std::string& apiKey) {
  _attribution = _tenjin.GetInstance(apiKey);
  _attribution->Connect();
}

void LocalAnalytics::SendAttributionEvent(const std::string& apiKey, const std::string& name) {
  // This path does not call Connect: an event sent first records GetInstance, then SendEvent.
  if (!_attribution) _attribution = _tenjin.GetInstance(apiKey);
  _attribution->SendEvent(name);
}

namespace {
// This build's analytics are the stand-ins: linked into the game, they say so before main().
[[maybe_unused]] const bool kLocalAnalytics =
    (Analytics::SetMaker([](Component& owner) -> std::unique_ptr<Analytics> {
       return std::make_unique<LocalAnalytics>(&owner);
     }),
     true);
}  // namespace

}  // namespace nz::sdk
