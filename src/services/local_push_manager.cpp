/*
 * Pairs each departure with one return through _away: leaving schedules both reminders, and the
 * return cancels them. Without a platform neither happens and _away keeps its value.
 */
#include "services/local_push_manager.h"

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/scene.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(LocalPushManager);

void LocalPushManager::Awake() {
  if (!CheckInstance()) return;
  Log().info("### LocalPush initialised");
}

void LocalPushManager::OnApplicationPause(bool paused) {
  Scene* s = GetScene();
  IServices* p = s ? s->Platform() : nullptr;
  if (!p) return;
  if (!paused) {
    // A resume with no departure before it has nothing to cancel.
    if (!_away) return;
    _away = false;
    p->CancelNotifications();
    return;
  }
  // A second "left" without a return in between must not leave four reminders pending.
  if (_away) return;
  _away = true;
  std::string body3, body7;
  // Texts are read at each departure; if the settings cannot be loaded, both reminders still go
  // out with empty bodies.
  if (auto settings = EditorSettingData::Load(s->GetResources())) {
    body3 = settings->PUSH_TEXT_48H;
    body7 = settings->PUSH_TEXT_168H;
  }
  if (body3.empty() || body7.empty()) Log().warn("### LocalPush: a reminder text is missing");
  p->ScheduleNotification(DELAY_TIME3, kTitle, body3);
  p->ScheduleNotification(DELAY_TIME7, kTitle, body7);
}

}  // namespace nz
