#pragma once
// Come-back reminders: when the player leaves the game, two local notifications are registered,
// three and seven days ahead; coming back cancels them, so they always count from the last
// departure.
#include <string>

#include "engine/component.h"
#include "ui/singleton.h"

namespace nz {

class LocalPushManager : public SingletonComponent<LocalPushManager> {
  NZ_COMPONENT(LocalPushManager)
 public:
  static constexpr int DELAY_TIME3 = 259200;  // 3 days
  static constexpr int DELAY_TIME7 = 604800;  // 7 days
  static constexpr const char* kTitle = "Come Back!!";

  void Awake() override;
  void OnApplicationPause(bool paused) override;
  bool Away() const { return _away; }

 private:
  bool _away = false;
};

}  // namespace nz
