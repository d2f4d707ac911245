/*
 * Fixes the text and link at the moment of the press and carries both into a delayed call, so
 * content that changes during the wait does not alter the share. The attempts then run back to
 * back in that one call, the first success ending them.
 */
#include "services/share_manager.h"

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/platform.h"
#include "engine/scene.h"

namespace nz {

NZ_REGISTER_COMPONENT(ShareManager);

void ShareManager::LoadSettings(const nlohmann::json& s) {
  if (auto it = s.find("defaultText"); it != s.end() && it->is_string() && !it->empty())
    _defaultText = it->get<std::string>();
}

void ShareManager::Share(std::optional<std::string> message) {
  // Only an absent message gets the default; an empty one is passed on as it is.
  std::string text = message ? *message : _defaultText;
  std::string link = RemoteDataManager::GetStatus().ShareLink;
  Invoke("ShareNow", SHARE_DELAY, [this, text, link] { ShareNow(text, link); });
}

void ShareManager::ShareNow(const std::string& text, const std::string& link) {
  IServices* p = GetScene() ? GetScene()->Platform() : nullptr;
  if (!p) {
    Log().warn("### Share: no share service");
    return;
  }
  if (p->Share(text, link)) return;
  Log().warn("### Share failed; trying again");
  if (p->Share(text, link)) return;
  Log().warn("### Share failed again; sharing the text alone");
  if (!p->Share(text, "")) Log().error("### Share failed; given up");
}

}  // namespace nz
