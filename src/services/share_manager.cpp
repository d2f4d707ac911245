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
  std::string text = message ? *message : _defaultText;
  std::string link = RemoteDataManager::GetStatus().ShareLink;
  Invoke("ShareNow", kShareDelay, [this, text, link] { ShareNow(text, link); });
}

void ShareManager::ShareNow(const std::string& given, const std::string& givenLink) {
  IServices* p = GetScene() ? GetScene()->Platform() : nullptr;
  if (!p) {
    Log().warn("### Share: no share service");
    return;
  }
  // The sheet hands the text and the link on to another app, which may open the link: both keep
  // the opener's rules. A refused link is left out; a refused text gives way to the game's own.
  std::string text = given, link = givenLink;
  if (const char* why = link.empty() ? nullptr : UrlRefusal(link)) {
    Log().warn("### Share: the link {} is left out: {}", UrlForLog(link), why);
    link.clear();
  }
  if (const char* why = TextRefusal(text)) {
    Log().warn("### Share: the text {} is not shared: {}", UrlForLog(text), why);
    text = TextRefusal(_defaultText) ? kDefaultShareText : _defaultText;
  }
  if (p->Share(text, link)) return;
  Log().warn("### Share failed; trying again");
  if (p->Share(text, link)) return;
  Log().warn("### Share failed again; sharing the text alone");
  if (!p->Share(text, "")) Log().error("### Share failed; given up");
}

}  // namespace nz
