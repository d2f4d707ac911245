#pragma once
// The chapter and section list: every section reached so far can be played again from its first
// talk. The items are built once from the content; on every entry their texts are refreshed and
// the sections beyond the furthest position reached are hidden (all shown once the game has been
// cleared).
#include <nlohmann/json.hpp>
#include <string>

#include "ui/layer.h"

namespace nz {

class Node;
class ScrollRect;
class SoundManager;

class StageSelectLayer : public LayerBase {
  NZ_COMPONENT(StageSelectLayer)
 public:
  static constexpr const char* CANVAS_SCROLLVIEW_PATH = "ScrollView/Viewport/Content/";
  // The story starts this long after a section was tapped.
  static constexpr float kFadeStart = 0.25f;
  static constexpr float kFadeTime = 0.3f;
  static constexpr float kPreInitAt = 0.55f;
  static constexpr float kPlayAt = 0.75f;

  // Scene settings (optional): "templates": the scene file holding the two item templates under
  // its "templates" object ("ChapterListItem", "SectionListItem": node objects).
  void LoadSettings(const nlohmann::json& s) override;

  void Create() override;
  void Initialize() override;

  void CreateList();
  void SetList();
  void OnPointerClickBtnSectionListItem(const std::string& itemName);
  void GoToPlay();
  void OnPointerBtnBack();
  void OnPointerBtnConfig();
  void OnPointerClickBtnReturn();

  bool IsFirstCreateDone() const { return _isFirstCreateDone; }
  bool IsClicked() const { return _onClicked; }

  nlohmann::json ChapterListItem;
  nlohmann::json SectionListItem;

 private:
  SoundManager* Sound() const;
  void PlaySE(const std::string& id);
  Node* Item(const std::string& name) const;
  std::string _templateFile = "scenes/layers/StageSelectLayer.json";
  Node* _contentRectTransform = nullptr;
  ScrollRect* _stageSelectScroll = nullptr;
  bool _isFirstCreateDone = false;
  bool _onClicked = false;
  bool _created = false;
};

}  // namespace nz
