#pragma once
// The settings dialog (music switch, help, review, share, recruiting page, privacy policy, the
// player's detective rank), the help pages and the rank picture.
//
// The settings are a column of rows ("bg/rows" in the layout, a vertical LayoutGroup): a new row
// is a node added to that column in scenes/dialogs/ConfigDialog.json, and its button is wired
// with BindRow(name, action) (or by a component of its own on the row). The panel grows to hold
// every row.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "ui/dialog.h"

namespace nz {

class Image;
class Node;
class SoundManager;
struct Sprite;

class ConfigDialog : public ClosableDialog {
  NZ_COMPONENT(ConfigDialog)
 public:
  static constexpr float kCloseFade = 0.3f;

  // Scene settings: "bgmOn", "bgmOff" (sprite paths of the music button's two faces).
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void Initialize() override;

  // Wires the button of a row (a node anywhere below the dialog, found by name). False (logged)
  // when there is no such node.
  bool BindRow(const std::string& name, Action action);
  // Lays the rows out again and fits the panel around them (after a row is shown or hidden).
  void Relayout();

  void OnPointerClickBtnClose() override;
  void OnPointerBtnHelp();
  void OnPointerBtnBGM();
  void OnPointerBtnReview();
  void OnPointerBtnShare();
  void OnPointerBtnRecruit();
  void OnPointerClickBtnPP();
  void OnPointerBtnClass();

  // The music switch: GameManager.IsBGM, the button's face, the current music paused or resumed.
  bool IsBGM() const;
  void SetIsBGM(bool on);

  const std::string& ShareText() const { return _shareText; }
  // SHARE_TEXT as string formatting without arguments leaves it: "{{" and "}}" become single.
  static std::string FormatWithoutArguments(const std::string& text);

  Sprite* _bgmOn = nullptr;
  Sprite* _bgmOff = nullptr;
  Image* _musicFace = nullptr;

 private:
  void Close(std::function<void()> then = {});
  void OpenUrl(const std::string& url, const char* what);
  void ShowMusicFace();
  SoundManager* Sound() const;
  std::string _bgmOnPath = "ui/btn_music_on", _bgmOffPath = "ui/btn_music_off";
  std::string _shareText;
};

// Three pages of how to play; "next" turns them, and the last one has the close button instead.
class HelpDialog : public ClosableDialog {
  NZ_COMPONENT(HelpDialog)
 public:
  // Scene setting "helps": sprite paths of the pages, in order.
  void LoadSettings(const nlohmann::json& s) override;
  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnNext();
  void OnPointerClickBtnClose() override;
  // Esc closes the help from any page (its close button shows only on the last).
  bool BackOut() override {
    OnPointerClickBtnClose();
    return true;
  }
  int Count() const { return _count; }
  int PageCount() const { return static_cast<int>(_helps.size()); }

  std::vector<Sprite*> _helps;
  Node* _nextButton = nullptr;
  Node* _closeButton = nullptr;
  Image* _dialogBg = nullptr;

 private:
  void ShowPage();
  std::vector<std::string> _helpPaths;
  int _count = 0;
};

// The player's detective rank, as a picture of its badge.
class ClassDialog : public ClosableDialog {
  NZ_COMPONENT(ClassDialog)
 public:
  void Create() override;
  void Initialize() override;
  void OnPointerClickBtnClose() override;
  // The picture shown for a grade: number grade + 1 of the list, the last one past its end.
  static int PictureIndex(int grade, int pictures);
  int ShownPicture() const { return _shown; }

  // Set by the settings dialog, which gave play away on its way here: the close gives it back.
  bool restorePlay = false;
  Image* _gradeImage = nullptr;

 private:
  int _shown = -1;
};

}  // namespace nz
