/*
 * Lists the chapters and sections of the content as nodes in a scroll view and starts the story at
 * the section tapped. A node's name is its link to the data: "2" is the header of chapter index 2,
 * "2_0" the first section in it. Create must come first, since it finds the content node and reads
 * the templates that CreateList copies; SetList then looks the built nodes up by name. A tap turns
 * the name back into two indexes, stores them in StoryPlace and hands over to the timed steps of
 * GoToPlay.
 */
#include "menus/stage_select_layer.h"

#include <fstream>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "ui/dialog.h"
#include "ui/layer.h"

namespace nz {

NZ_REGISTER_COMPONENT(StageSelectLayer);

void StageSelectLayer::LoadSettings(const nlohmann::json& s) {
  // The current value serves as the default, so settings without the key keep the path. Here
  // "templates" is a file path; inside that file the same key holds an object.
  _templateFile = s.value("templates", _templateFile);
}

SoundManager* StageSelectLayer::Sound() const {
  Scene* s = GetScene();
  return s ? s->FindComponent<SoundManager>() : nullptr;
}

void StageSelectLayer::PlaySE(const std::string& id) {
  if (SoundManager* sm = Sound()) sm->PlaySE(id);
}

void StageSelectLayer::Create() {
  LayerBase::Create();
  // The base runs on each call, but the lookups, handlers and templates below are set up once.
  if (_created) return;
  _created = true;
  _contentRectTransform = GetNode()->Find("ScrollView/Viewport/Content");
  if (Node* sv = GetNode()->Find("ScrollView")) _stageSelectScroll = sv->GetComponent<ScrollRect>();
  if (!_contentRectTransform) Log().error("StageSelectLayer: no ScrollView/Viewport/Content");
  // The header's gear opens the settings here; the list keeps only its own labelled back.
  if (Node* own = GetNode()->Find("btn_setting")) own->SetActive(false);
  if (Node* own = GetNode()->Find("setting_label")) own->SetActive(false);
  SetPointerClick("btn_back", [this] { OnPointerClickBtnReturn(); });

  // The item templates live beside the layout, in the layer's own scene file.
  std::string file = GetScene()->GetResources().AssetsDir() + "/" + _templateFile;
  // A file that can't be opened fails in the parser as empty input, so it lands in the catch like
  // malformed JSON. The templates then stay null, and build() in CreateList returns nullptr for
  // them.
  try {
    std::ifstream in(file);
    nlohmann::json doc = nlohmann::json::parse(in);
    auto t = doc.value("templates", nlohmann::json::object());
    ChapterListItem = t.value("ChapterListItem", nlohmann::json());
    SectionListItem = t.value("SectionListItem", nlohmann::json());
  } catch (const std::exception& e) {
    Log().error("StageSelectLayer: item templates in {}: {}", file, e.what());
  }
  if (!ChapterListItem.is_object() || !SectionListItem.is_object())
    Log().error("StageSelectLayer: item templates missing in {}", file);
}

void StageSelectLayer::Initialize() {
  LayerBase::Initialize();
  if (GameManager* gm = GameManager::Instance()) gm->CheckNetwork();
  if (SoundManager* sm = Sound()) sm->Pause(sm->CurrentBGM);
  if (UIManager* ui = UIManager::Instance()) {
    ui->SetCallbackBtnBack([this] { OnPointerBtnBack(); });
    // One way back: the list's own もどる, to the scene the player came from.
    ui->SetHeaderBackShown(false);
  }
  // Without content CreateList leaves the flag false, so SetList returns early and the next entry
  // tries again.
  if (!_isFirstCreateDone) CreateList();
  SetList();
  if (_stageSelectScroll) _stageSelectScroll->SetVerticalNormalizedPosition(0.f);
}

Node* StageSelectLayer::Item(const std::string& name) const {
  return _contentRectTransform ? _contentRectTransform->Find(name) : nullptr;
}

void StageSelectLayer::CreateList() {
  if (!_contentRectTransform) return;
  if (!RemoteDataManager::IsDone()) {
    // Nothing to list yet; try again on the next entry.
    Log().warn("StageSelectLayer: the content has not arrived; the list stays empty");
    return;
  }
  const auto& chapters = RemoteDataManager::GetData();
  Scene* scene = GetScene();
  auto build = [&](const nlohmann::json& tmpl, const std::string& name) -> Node* {
    if (!tmpl.is_object()) return nullptr;
    // Works on a copy, because the same template is stamped out for each item and only the name
    // differs.
    nlohmann::json node = tmpl;
    node["name"] = name;
    node["active"] = true;
    std::string err;
    if (!scene->LoadSceneJson({{"nodes", nlohmann::json::array({node})}}, _templateFile,
                              _contentRectTransform, &err)) {
      Log().error("StageSelectLayer: item {} not built: {}", name, err);
      return nullptr;
    }
    return _contentRectTransform->Find(name);
  };
  // Each header is built just before its own sections, giving the child order 0, 0_0, 0_1, 1, 1_0.
  for (size_t j = 0; j < chapters.size(); ++j) {
    build(ChapterListItem, std::to_string(j));
    for (size_t i = 0; i < chapters[j].Sections.size(); ++i) {
      std::string name = std::to_string(j) + "_" + std::to_string(i);
      if (!build(SectionListItem, name)) continue;
      // The handler keeps its own copy of the name, as the loop's string is gone by the time of a
      // tap.
      SetPointerClick(std::string(CANVAS_SCROLLVIEW_PATH) + name + "/Button",
                      [this, name] { OnPointerClickBtnSectionListItem(name); });
    }
  }
  // Later entries skip the build; running it again would add second nodes under the same names.
  _isFirstCreateDone = true;
}

void StageSelectLayer::SetList() {
  StoryPlace& story = Record<StoryPlace>(*this);
  if (!_isFirstCreateDone) return;
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  const bool all = gm->GetAllClearedGame();
  const int lastChapter = story.LastPlayedChapter;
  const int lastSection = story.LastPlayedSection;
  const auto& chapters = RemoteDataManager::GetData();
  for (size_t j = 0; j < chapters.size(); ++j) {
    const int jj = static_cast<int>(j);
    if (Node* item = Item(std::to_string(j))) {
      if (Node* t = item->Find("Bg/chapter_text"))
        if (auto* text = t->GetComponent<Text>()) text->SetText(chapters[j].ChapterName);
      // Shown first, then hidden if still out of reach: an earlier entry may have hidden an item
      // that the player has reached since.
      item->SetActive(true);
      if (lastChapter < jj && !all) item->SetActive(false);
    }
    for (size_t i = 0; i < chapters[j].Sections.size(); ++i) {
      const int ii = static_cast<int>(i);
      Node* item = Item(std::to_string(j) + "_" + std::to_string(i));
      if (!item) continue;
      if (Node* t = item->Find("Button/section_text"))
        if (auto* text = t->GetComponent<Text>())
          text->SetText(chapters[j].Sections[i].SectionName);
      item->SetActive(true);
      // With last chapter 1 and last section 2, all of chapter 0 and 1_0 to 1_2 stay visible,
      // while 1_3 and everything in chapter 2 are hidden.
      if (!all && (lastChapter < jj || (lastChapter == jj && lastSection < ii)))
        item->SetActive(false);
    }
  }
  // The content node can't be null here, since _isFirstCreateDone is set only after CreateList has
  // checked it. The layout is rebuilt once visibility is settled, and the scroll position is
  // clamped to the result.
  if (auto* layout = _contentRectTransform->GetComponent<LayoutGroup>()) layout->Rebuild();
  if (_stageSelectScroll) _stageSelectScroll->Clamp();
}

void StageSelectLayer::OnPointerClickBtnSectionListItem(const std::string& itemName) {
  StoryPlace& story = Record<StoryPlace>(*this);
  // Further taps are ignored from an accepted one until the last step of GoToPlay clears the flag.
  if (_onClicked) return;
  auto sep = itemName.find('_');
  if (sep == std::string::npos) {
    Log().error("StageSelectLayer: bad item name \"{}\"", itemName);
    return;
  }
  int chapter = 0, section = 0;
  // "3_12" splits into chapter 3 and section 12. stoi throws on text without a leading number and
  // on overflow; both return before _onClicked is set, so the list still takes taps.
  try {
    chapter = std::stoi(itemName.substr(0, sep));
    section = std::stoi(itemName.substr(sep + 1));
  } catch (const std::exception&) {
    Log().error("StageSelectLayer: bad item name \"{}\"", itemName);
    return;
  }
  _onClicked = true;
  if (GameManager::Instance()) {
    story.SelectedChapter = chapter;
    story.CurrentSection = section;
    story.CurrentTalk = 0;
  }
  GoToPlay();
}

void StageSelectLayer::GoToPlay() {
  PlaySE("kettei");
  SequenceHandle seq = tw::NewSequence(GetNode());
  seq.InsertCallback(kFadeStart, [] {
    UIManager* ui = UIManager::Instance();
    if (ui && ui->OverFade) tw::Fade(ui->OverFade, 0.f, kFadeTime);
  });
  // The fade begun at 0.25 s lasts 0.3 s and so ends at 0.55 s, just as this step prepares the
  // story screen, 0.2 s ahead of the switch at 0.75 s.
  seq.InsertCallback(kPreInitAt, [] {
    UIManager* ui = UIManager::Instance();
    if (ui) {
      if (ui->OverFade) {
        ui->OverFade->SetAlpha(0.f);
        ui->OverFade->SetEnabled(true);
      }
      ui->SetIsHeader(false);
    }
    if (LayerManager* lm = LayerManager::Instance()) lm->PreInitialize(ScreenId::Novel);
  });
  seq.InsertCallback(kPlayAt, [this] {
    if (GameManager::Instance()) Record<Progress>(*this).IsRetry = false;
    if (LayerManager* lm = LayerManager::Instance()) lm->SetLayer(ScreenId::Novel);
    _onClicked = false;
  });
}

void StageSelectLayer::OnPointerClickBtnReturn() {
  PlaySE("modoru");
  LayerManager* lm = LayerManager::Instance();
  if (!lm) return;
  // Back into what the player left for the list: the story, or the puzzle screen they were on;
  // from anywhere else, the picture puzzle.
  if (lm->PrevScreen() == ScreenId::Novel || dynamic_cast<IQuestionScreen*>(lm->PrevLayer()))
    lm->SetLayer(lm->PrevLayerName());
  else
    lm->SetLayer(ScreenId::Play);
}

// The UIManager's back callback, set in Initialize. Unlike the list's own button it goes to the
// title whatever the previous screen was.
void StageSelectLayer::OnPointerBtnBack() {
  PlaySE("modoru");
  if (LayerManager* lm = LayerManager::Instance()) lm->ChangeLayer(ScreenId::Top, false);
}

void StageSelectLayer::OnPointerBtnConfig() {
  PlaySE("kettei");
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = 0.5f;
    ui->ShowDialog("ConfigDialog");
  }
}

}  // namespace nz
