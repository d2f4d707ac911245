#pragma once
// Every ad call and event goes to the run's trace as "ad" {kind, action, slot, ...}:
//   kind   rect, trap, banner, interstitial, rewarded, trap_panel
//   action setup, load, loaded, failed, show, hide, not_ready, displayed, reward, dismissed
//   slot   a rectangle network's registered name (admob1, admob2, admob3, adg) or max (a trap
//          panel: the screen that shows it)
// plus the detail that matters: the view of slot 1, the type of the AdGeneration show, the error.
#include <nlohmann/json.hpp>
#include <string>

#include "engine/component.h"
#include "engine/scene.h"

namespace nz::ads {

inline void TraceAd(const Component& from, const char* kind, const char* action,
                    const std::string& slot, nlohmann::json extra = nlohmann::json::object()) {
  Scene* scene = from.GetScene();
  if (!scene) return;
  nlohmann::json f = {{"kind", kind}, {"action", action}, {"slot", slot}};
  for (auto& [k, v] : extra.items()) f[k] = v;
  scene->GetTrace().Event("ad", std::move(f));
}

}  // namespace nz::ads
