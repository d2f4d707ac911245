#include "story/section_heading.h"

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/trace.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "ui/click.h"

namespace nz {

NZ_REGISTER_COMPONENT(SectionHeading);

SectionHeading* SectionHeading::Of(Node* storyScreen) {
  Node* n = storyScreen ? storyScreen->Find("SectionHeading") : nullptr;
  return n ? n->GetComponent<SectionHeading>() : nullptr;
}

void SectionHeading::Build() {
  if (_built) return;
  _built = true;
  Node* root = GetNode();
  _group = root->GetComponent<CanvasGroup>();
  if (!_group) _group = root->AddComponent<CanvasGroup>();
  if (Node* n = root->Find("band/main")) _main = n->GetComponent<Text>();
  if (Node* n = root->Find("band/sub")) _sub = n->GetComponent<Text>();
  if (!_main) Log().warn("SectionHeading: no \"band/main\"");
  ClickEventOf(root)->RegisterCallback(CustomClickEvent::CallbackType::PointerClick,
                                       [this] { OnTap(); }, CustomClickEvent::Animation::None);
}

void SectionHeading::OnTalkLoaded(const StoryPosition& pos, const Talk& talk, bool skipping) {
  const bool again = _everLoaded && pos == _last;
  _everLoaded = true;
  _last = pos;
  // Only a line the story shows: an ending or a puzzle that opens a section has its own cover.
  if (pos.talk != 0 || again || skipping || !talk.Status.empty() || talk.Type == "etoki") {
    // A card still up from the line before goes with it.
    if (_shown && pos.talk != 0) Close("next");
    return;
  }
  Show(pos);
}

void SectionHeading::Show(const StoryPosition& pos) {
  Build();
  Scene* scene = GetScene();
  if (!scene || !_main) return;
  const auto& chapters = RemoteDataManager::GetData();
  const Chapter* chapter = ChapterAt(chapters, pos.chapter);
  const Section* section = SectionAt(chapters, pos.chapter, pos.section);
  if (!chapter || !section) return;
  const std::string chapterName = !chapter->ChapterName.empty()
                                      ? chapter->ChapterName
                                      : "第" + std::to_string(pos.chapter + 1) + "章";
  // A chapter opens with its own title; a later section with its name under the chapter's.
  if (pos.section == 0) {
    _main->SetText(chapterName);
    if (_sub) _sub->SetText(section->SectionName);
  } else {
    _main->SetText(section->SectionName.empty() ? chapterName : section->SectionName);
    if (_sub) _sub->SetText(section->SectionName.empty() ? "" : chapterName);
  }
  _shown = true;
  Node* root = GetNode();
  root->SetActive(true);
  scene->Tweens().Kill(_group);
  _group->SetAlpha(0);
  _group->blocksRaycasts = true;
  tw::Fade(_group, 1, kFadeIn).SetEase(Ease::OutQuad);
  scene->GetTrace().Event("heading", {{"action", "show"},
                                      {"chapter", pos.chapter},
                                      {"section", pos.section},
                                      {"text", _main->text}});
  _hide = InvokeHeld("Close", kShowTime - kFadeOut, [this] { Close("time"); });
}

void SectionHeading::Close(const char* how) {
  if (!_shown) return;
  _shown = false;
  _hide.Cancel();
  Scene* scene = GetScene();
  if (scene) scene->GetTrace().Event("heading", {{"action", "close"}, {"by", how}});
  Node* root = GetNode();
  if (scene) scene->Tweens().Kill(_group);
  if (std::string(how) != "time" || !scene) {
    root->SetActive(false);
    return;
  }
  // Gone by itself, it fades; the story beneath takes taps from the moment it starts to go.
  _group->blocksRaycasts = false;
  tw::Fade(_group, 0, kFadeOut).SetEase(Ease::InQuad).OnComplete([this] {
    if (!_shown) GetNode()->SetActive(false);
  });
}

void SectionHeading::OnTap() { Close("tap"); }

void SectionHeading::OnDisable() {
  // The story screen left (the back button): the card is over, it does not wait for the return.
  if (_shown) {
    _shown = false;
    _hide.Cancel();
  }
}

void SectionHeading::OnEnable() {
  if (!_shown) GetNode()->SetActive(false);
}

std::string SectionHeading::MainText() const { return _main ? _main->text : std::string(); }
std::string SectionHeading::SubText() const { return _sub ? _sub->text : std::string(); }

}  // namespace nz
