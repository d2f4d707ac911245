/*
 * Holds one skin per screen, a path format plus file names by role, and turns a role into a
 * picture path. The constructor fills the skins through ResetDefaultPath; a caller then picks one
 * with Find and asks it for a path with Resolve. Unknown names give nullptr from Find and an empty
 * string from Resolve, without a log line, so callers have to check both. ExUtils adds a log call
 * and a way to remove a node.
 */
#include "ui/resource_setter.h"

#include "engine/log.h"
#include "engine/node.h"

namespace nz {

NZ_REGISTER_COMPONENT(ResourceSetter);
NZ_REGISTER_COMPONENT(ResourcessManager);

std::string ResourceSetter::Skin::Resolve(const std::string& role) const {
  auto it = Files.find(role);
  if (it == Files.end()) return {};
  std::string out = Path;
  // With the _top skin, "StartButton" gives "Image/layer/top/btn_start.png". The 3 below is the
  // length of "{0}", and only its first occurrence is replaced. A path without it gets the file
  // name appended directly, so such a path needs its own trailing slash.
  auto at = out.find("{0}");
  if (at == std::string::npos) return out + it->second;
  return out.replace(at, 3, it->second);
}

void ResourceSetter::ResetDefaultPath() {
  // Each assignment replaces the whole record, so roles added since the last reset are dropped as
  // well. The SkinUI records, MainFont and _targetPath are not touched.
  _top = {"Image/layer/top/{0}",
          {{"Bg", "bg.png"},
           {"StartButton", "btn_start.png"},
           {"BtnReview", "btn_review.png"},
           {"BtnMusic", "btn_music_on.png"},
           {"BtnMusic_On", "btn_music_on.png"},
           {"BtnMusic_Off", "btn_music_off.png"},
           {"BtnI", "btn_privacy.png"}}};
  _StageSelect = {"Image/layer/stage/{0}",
                  {{"Bg", "bg.png"},
                   {"BtnBack", "btn_back.png"},
                   {"BtnConfig", "btn_setting.png"},
                   {"Header", "header.png"},
                   {"StageOpen", "open.png"},
                   {"StageLock", "lock.png"},
                   {"StageClear", "clear.png"},
                   {"IconOpen", "icon_open.png"},
                   {"IconLock", "icon_close.png"},
                   {"IconClear", "icon_clear.png"}}};
  // Roles are matched exactly, so btn_question.png is found only under "BntQuestion", spelled as
  // it is here.
  _play = {"Image/layer/play/{0}",
           {{"Bg", "bg.png"},
            {"Header", "header.png"},
            {"StageClear", "stage_clear.png"},
            {"BtnBack", "btn_back.png"},
            {"BtnHint", "btn_hint.png"},
            {"BntQuestion", "btn_question.png"},
            {"BtnConfig", "btn_setting.png"},
            {"AnswerIcon", "touch.png"}}};
  _miss = {"Image/layer/result/miss/{0}", {{"Bg", "bg.png"}, {"BtnNext", "btn_close.png"}}};
  _retry = {"Image/layer/result/retry/{0}",
            {{"Bg", "bg.png"},
             {"BtnRetry", "btn_again.png"},
             {"BtnList", "btn_list.png"},
             {"BtnAnswer", "btn_answer.png"}}};
  _clear = {"Image/layer/result/clear/{0}", {{"Bg", "bg.png"}, {"BtnNext", "btn_close.png"}}};
  _next = {"Image/layer/result/next/{0}",
           {{"Bg", "bg.png"},
            {"BtnList", "btn_list.png"},
            {"BtnShare", "btn_share.png"},
            {"BtnNext", "btn_next.png"}}};
  // There is no "Bg" role in this skin, so asking for it resolves to an empty string.
  _trap = {"Image/layer/setting/{0}", {{"BtnClose", "btn_close.png"}}};
  _question = {"Image/layer/setting/{0}", {{"Bg", "popup.png"}, {"BtnClose", "btn_close.png"}}};
  _config = {"Image/layer/setting/{0}",
             {{"Bg", "popup.png"},
              {"BtnReview", "btn_review.png"},
              {"BtnMusic_On", "btn_music_on.png"},
              {"BtnMusic_Off", "btn_music_off.png"},
              {"BtnShare", "btn_share.png"},
              {"BtnRecruit", "btn_staff.png"},
              {"BtnClose", "btn_close.png"}}};
  _hint = {"Image/layer/setting/{0}",
           {{"Bg", "popup.png"},
            {"BgCover", "popup.png"},
            {"BtnSee", "btn_see.png"},
            {"BtnClose", "btn_close.png"}}};
  _review = {"Image/layer/review/{0}",
             {{"Bg", "bg_review.png"},
              {"BtnReview", "btn_review.png"},
              {"BtnNotReview", "btn_nothanks.png"}}};
  _offline = {"Image/layer/setting/{0}", {{"Bg", "popup.png"}, {"BtnClose", "btn_close.png"}}};
  _network = {"Image/layer/setting/{0}", {{"Bg", "popup.png"}, {"BtnClose", "btn_close.png"}}};
  _qanda = {"Image/layer/qa/{0}",
            {{"Bg", "bg.png"},
             {"Bgcount", "qa_count.png"},
             {"BtnAnswer", "btn_qa.png"},
             {"BtnNext", "btn_next.png"},
             {"BtnEnd", "btn_end.png"}}};
}

// The running game keeps the images the scene holds.
void ResourceSetter::Apply(const std::string&) {}

const ResourceSetter::Skin* ResourceSetter::Find(const std::string& field) const {
  // The names include the leading underscore: "_top" is found, "top" is not. A new skin member
  // needs a row here as well. The returned pointer refers to a member, so it is valid only while
  // this component lives, and ResetDefaultPath changes what it points at.
  const std::pair<const char*, const Skin*> table[] = {
      {"_top", &_top},           {"_StageSelect", &_StageSelect},
      {"_play", &_play},         {"_miss", &_miss},
      {"_retry", &_retry},       {"_clear", &_clear},
      {"_next", &_next},         {"_trap", &_trap},
      {"_question", &_question}, {"_config", &_config},
      {"_hint", &_hint},         {"_review", &_review},
      {"_offline", &_offline},   {"_network", &_network},
      {"_qanda", &_qanda}};
  for (auto& [name, skin] : table)
    if (field == name) return skin;
  return nullptr;
}

void ExUtils::DeviceLog(const std::string& msg) { Log().info("{}", msg); }

void ExUtils::KillGo(Node* go) {
  // A null node is accepted and ignored.
  if (!go) return;
  if (go->ActiveSelf()) go->SetActive(false);
  go->Destroy();
}

}  // namespace nz
