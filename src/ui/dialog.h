#pragma once
// Dialogs slide in over the current layer; UIManager opens and closes them by name, dims the
// screen behind them and owns the header, the bar at the top with back, list, special and
// settings buttons. A dialog is a node carrying a DialogBase component whose class name equals
// the node's name ("ConfigDialog" ...).
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/scope.h"
#include "ui/singleton.h"

namespace nz {

class Image;
class Node;
class Text;

class DialogBase : public Component {
 public:
  using Action = std::function<void()>;

  // Once, at start-up: hides the dialog. Overrides call DialogBase::Create() first, then wire
  // their buttons.
  virtual void Create();
  // On every opening: activates the dialog and opens a new entry (ending what the last opening
  // started). Overrides call DialogBase::Initialize() first.
  virtual void Initialize();
  // What this opening started: it ends when the dialog is closed (UIManager.HideDialog) or
  // opened again. See LayerBase::Entry().
  Scope& Entry() { return _entry; }
  void Leave() { _entry.Close(); }

  // Slides in (local height 0) over UIManager.DialogDispTime.
  void Show();
  // Closes through UIManager.HideDialog with this dialog's name.
  void Hide();

  // Wire a child (a path below this dialog); a missing child is skipped.
  void SetPointerClick(const std::string& name, Action action);
  void SetPointerDown(const std::string& name, Action action);
  void SetPointerUp(const std::string& name, Action action);
  void SetButtonOnClickEvent(const std::string& name, Action action);
  // Removes every action of the child's press feedback component.
  void DeletePointerClick(const std::string& name);
  // Esc on a desktop while this dialog is in front: its close button (its "btn_close", wherever
  // it sits) when one is shown. Returns whether anything answered.
  virtual bool BackOut();
  // Space or Enter while this dialog is in front, asked before its main button is looked for:
  // a dialog whose answer is no button of its own takes the key here. Returns whether it did.
  virtual bool PressMain() { return false; }

 private:
  Scope _entry{*this};
};

// A dialog the player closes (its close button, Esc), after which play comes back to the
// screen behind once it has slid away, kPlayingDelay later.
class ClosableDialog : public DialogBase {
 public:
  static constexpr float kPlayingDelay = 0.5f;
  virtual void OnPointerClickBtnClose() = 0;
  // Gives play back (the play gate opens).
  void SetIsPlaying();
  // Closed already in this opening: a second tap on the way out does nothing.
  bool IsClicked() const { return _isClicked; }

 protected:
  bool _isClicked = false;
};

class Header : public DialogBase {
  NZ_COMPONENT(Header)
 public:
  void Create() override;
  void OnPointerClickBtnBack();
  void OnPointerClickBtnList();
  // The star shows the player's class, the question mark the help pages.
  void OnPointerClickBtnSpecial();
  void OnPointerBtnQ();
  void OnPointerBtnConfig();
  void FlickRightCallback();
  void FlickLeftCallback();

  Action BackCallback;
  // The ad policy's count of the list button (set by the ad side at start-up; may stay empty).
  Action ListPressHook;

  Node* _btnBack = nullptr;
  Node* _btnList = nullptr;
  Node* _btnSpecial = nullptr;
  Node* _btnConfig = nullptr;
  Node* _btnQ = nullptr;
  int _selectDialog = 0;
};

class UIManager : public SingletonComponent<UIManager> {
  NZ_COMPONENT(UIManager)
 public:
  using Action = std::function<void()>;

  // Header heights (local y) and dialog heights, and the dimmers' opacities and times.
  static constexpr float kHeaderShownY = 609.f;
  static constexpr float kHeaderHiddenY = 725.f;
  static constexpr float kDialogOpenY = 0.f;
  static constexpr float kDialogClosedY = -2000.f;
  static constexpr float kDim = 0.8f;
  static constexpr float kOverFadeTime = 0.3f;
  static constexpr float kDialogFadeTime = 0.5f;

  // Scene settings: "dialogs": [node paths], "header", "dialogFade", "overFade", "keyText": node
  // paths; "headerDispTime", "dialogDispTime": seconds.
  void LoadSettings(const nlohmann::json& s) override;

  // Creates every dialog once (hidden, inactive) and the header; the header starts hidden.
  void Initialize();
  bool IsInitialized() const { return _initialized; }
  // Opens with the screen dimmed behind the dialog.
  void ShowDialog(const std::string& name);
  // Opens without dimming.
  void ShowNoAniDialog(const std::string& name);
  // Closes (slides the dialog off-screen) and fades the dimmer out.
  void HideDialog(const std::string& name);
  // The dialog's component; nullptr (logged) for an unknown name.
  DialogBase* GetDialog(const std::string& dialogname);
  // Every screen entry puts all the header's buttons back; a screen with a button of its own in
  // their place hides the header's one after this (SetHeaderBackShown).
  void SetHeaderItem();
  void SetHeaderBackShown(bool shown);
  void FlickDialog(int type, int direction, int num) { (void)type, (void)direction, (void)num; }

  // Slides the header in (true) or out above the screen (false) over HeaderDispTime.
  void SetIsHeader(bool v);
  bool IsHeaderShown() const { return _headerShown; }
  // What the header's back button does (set by each screen on entry).
  void SetCallbackBtnBack(Action action);

  bool HasDialog(const std::string& name) const { return _dialogsDictionary.count(name) > 0; }
  // Dialogs opened and not closed since.
  bool IsDialogOpen(const std::string& name) const { return _openDialogs.count(name) > 0; }
  size_t OpenDialogCount() const { return _openDialogs.size(); }
  Header* GetHeader() const;
  // Esc on a desktop: the top-most open dialog's close button, or with none open the screen's
  // back action. Returns whether anything answered.
  bool BackOut();
  // The top-most open dialog's node (nullptr when none is open).
  Node* FrontDialog() const;
  // Whoever must know what is in front (the ads): called each time a dialog opens or closes.
  Action DialogsChangedHook;
  // Space or Enter on a dialog: presses the top dialog's main button. False when it has none.
  bool PressMainButton();
  void Update() override;
  bool MayRest() const override { return true; }  // it waits for a key

  std::vector<Node*> _dialogs;
  Node* _header = nullptr;
  Image* _dialogFade = nullptr;
  std::map<std::string, Node*> _dialogsDictionary;
  Image* OverFade = nullptr;
  Text* KeyText = nullptr;
  float HeaderDispTime = 0.25f;
  float DialogDispTime = 0.5f;
  int OpenedPage = 0;
  int NowPage = 1;
  int MaxPage = 4;

 private:
  void Open(const std::string& name, bool dim);
  std::vector<std::string> _dialogPaths;
  std::string _headerPath, _dialogFadePath, _overFadePath, _keyTextPath;
  std::set<std::string> _openDialogs;
  bool _headerShown = false;
  bool _initialized = false;
  bool _creating = false;
};

// Fades the shared cover (UIManager.OverFade) to nothing, switches it off, and only then runs
// then (at once when there is no cover).
void FadeOutCover(float seconds, std::function<void()> then = {});

}  // namespace nz
