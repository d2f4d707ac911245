/*
 * Moves dialogs and the header bar between fixed local heights and keeps the set of open dialog
 * names that the dimmers, the keys and the change hook depend on. LoadSettings resolves the scene
 * nodes, Initialize then files them by name and creates them, and only after that can a dialog be
 * opened by name. Opening goes through Open, which marks the name, lights the dimmers, then
 * initializes and slides the dialog in; closing goes through HideDialog, which ends the dialog's
 * entry and undoes this. Esc, Space and Enter are turned into clicks on the front dialog's own
 * buttons, so a key and a tap run the same action.
 */
#include "ui/dialog.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "ui/click.h"
#include "ui/layer.h"
#include "ui/play_gate.h"
#include "ui/scene_paths.h"

namespace nz {

NZ_REGISTER_COMPONENT(UIManager);
NZ_REGISTER_COMPONENT(Header);

namespace {

// Slides a dialog or the header to a local height. One slide per object at a time: a new one
// takes over from the one still running. The slide belongs to key (the object's dialog or header
// component), so tweens the dialog runs on its own node are left alone.
void SlideY(Node* n, const void* key, float y, float time) {
  Scene* s = n->GetScene();
  if (!s) return;
  // Without a component the node itself is the key, so the kill below and the target of the new
  // tween still match.
  if (!key) key = n;
  // Two slides alive at once would both write the height, for example when a dialog is closed
  // while it is still sliding in.
  s->Tweens().Kill(key);
  s->Tweens()
      .To([n] { return n->LocalPosition().y; },
          [n](float v) {
            // x is read afresh at each step, so the slide owns only the height.
            n->SetLocalPosition({n->LocalPosition().x, v});
          },
          y, time)
      .SetTarget(key);
}

// A close starts from the node and a name, while Show passes the component itself. Looking the
// component up here yields the same key, so a closing slide takes over from an opening one. A bare
// panel falls back to its node, as in UIManager::Open.
const void* SlideKey(Node* n, const std::string& className) {
  if (Component* c = n->GetComponent(className)) return c;
  return n;
}

}  // namespace

// ---------------------------------------------------------------- DialogBase

void DialogBase::Create() { Hide(); }

void DialogBase::Initialize() {
  // UIManager::Initialize leaves the node inactive, so the first opening must wake it. Closing
  // only slides it away and does not deactivate it.
  if (GetNode()) GetNode()->SetActive(true);
  _entry.Open();
}

void ClosableDialog::SetIsPlaying() { Record<PlayGate>(*this).isPlaying = true; }

// Moves the node and nothing more: the open set, the dimmers and the hook are handled in
// UIManager::Open, so a dialog is opened through UIManager and not by calling this alone.
void DialogBase::Show() {
  auto* ui = UIManager::Instance();
  if (GetNode() && ui) SlideY(GetNode(), this, UIManager::kDialogOpenY, ui->DialogDispTime);
}

void DialogBase::Hide() {
  if (auto* ui = UIManager::Instance()) ui->HideDialog(Name());
}

// A dialog's children are often optional: a missing one is not logged.
void DialogBase::SetPointerClick(const std::string& name, Action action) {
  WireChild(GetNode(), name, CustomClickEvent::CallbackType::PointerClick, std::move(action),
            false);
}

void DialogBase::SetPointerDown(const std::string& name, Action action) {
  WireChild(GetNode(), name, CustomClickEvent::CallbackType::PointerDown, std::move(action), false);
}

void DialogBase::SetPointerUp(const std::string& name, Action action) {
  WireChild(GetNode(), name, CustomClickEvent::CallbackType::PointerUp, std::move(action), false);
}

void DialogBase::SetButtonOnClickEvent(const std::string& name, Action action) {
  WireButton(GetNode(), name, std::move(action));
}

// A kind of event that is already registered refuses a second action, so a child whose action
// changes has to be cleared first. Its down and up actions go too and must be wired again if still
// wanted.
void DialogBase::DeletePointerClick(const std::string& name) {
  Node* child = GetNode() ? GetNode()->Find(name) : nullptr;
  if (!child) return;
  if (auto* c = child->GetComponent<CustomClickEvent>()) c->DeleteCallback();
}

// ---------------------------------------------------------------- Header

void Header::Create() {
  // UIManager looks this name up among its listed dialogs. A header that is not listed there is
  // not slid by this call; SetIsHeader places it instead.
  DialogBase::Create();
  // The header's own buttons first: a screen may have a "btn_back" of its own elsewhere.
  auto find = [this](const char* name) -> Node* {
    if (Node* n = GetNode() ? GetNode()->FindDeep(name) : nullptr) return n;
    Scene* s = GetScene();
    Node* n = s ? s->FindDeep(name) : nullptr;
    if (!n) Log().warn("### Header: no \"{}\" in the scene", name);
    return n;
  };
  _btnBack = find("btn_back");
  _btnList = find("btn_list");
  _btnSpecial = find("btn_special");
  _btnConfig = find("btn_config");
  _btnQ = find("btn_Q");
  auto wire = [](Node* btn, Action a) {
    if (!btn) return;
    ClickEventOf(btn)->RegisterCallback(CustomClickEvent::CallbackType::PointerClick, std::move(a),
                                        CustomClickEvent::Animation::Default);
  };
  wire(_btnList, [this] { OnPointerClickBtnList(); });
  // The action looks at BackCallback only when pressed, so a screen can swap its back action
  // without wiring the button again.
  wire(_btnBack, [this] { OnPointerClickBtnBack(); });
  wire(_btnSpecial, [this] { OnPointerClickBtnSpecial(); });
  wire(_btnConfig, [this] { OnPointerBtnConfig(); });
  wire(_btnQ, [this] { OnPointerBtnQ(); });
}

void Header::OnPointerClickBtnBack() {
  if (BackCallback) {
    Action back = BackCallback;  // the callback may set a new one
    back();
  }
}

void Header::OnPointerClickBtnList() {
  // Runs before the layer changes, and also when there is no layer manager.
  if (ListPressHook) ListPressHook();
  auto* lm = LayerManager::Instance();
  // The list is the chapter list, where every other list button of the game leads.
  if (lm && lm->_fade)
    lm->_fade->CrossFade("StageSelectLayer", true);
  else if (lm)
    lm->ChangeLayer("StageSelectLayer", true);
}

namespace {
void OpenFromHeader(Scene* scene, const char* dialog) {
  if (scene)
    if (auto* sm = scene->FindComponent<SoundManager>()) sm->PlaySE("kettei");
  auto* ui = UIManager::Instance();
  if (!ui) return;
  // Must be set before ShowDialog, because the slide reads it when it starts. The value is shared:
  // it stays at 0.5 for the closing slide and for other dialogs until something sets another.
  ui->DialogDispTime = 0.5f;
  ui->ShowDialog(dialog);
}
}  // namespace

void Header::OnPointerClickBtnSpecial() { OpenFromHeader(GetScene(), "ClassDialog"); }

void Header::OnPointerBtnQ() { OpenFromHeader(GetScene(), "HelpDialog"); }

void Header::OnPointerBtnConfig() {
  auto* ui = UIManager::Instance();
  if (!ui) return;
  ui->DialogDispTime = 0.5f;
  ui->ShowDialog("ConfigDialog");
}

void Header::FlickRightCallback() {
  auto* ui = UIManager::Instance();
  if (ui && ui->NowPage != 1) ui->FlickDialog(_selectDialog, 0, ui->NowPage - 1);
}

void Header::FlickLeftCallback() {
  auto* ui = UIManager::Instance();
  if (ui && ui->NowPage != ui->MaxPage) ui->FlickDialog(_selectDialog, 1, ui->NowPage + 1);
}

// ---------------------------------------------------------------- UIManager

void UIManager::LoadSettings(const nlohmann::json& s) {
  // A key that is missing or not a string leaves the current value as it is.
  auto str = [&s](const char* key, std::string& out) {
    if (auto it = s.find(key); it != s.end() && it->is_string()) out = it->get<std::string>();
  };
  if (auto it = s.find("dialogs"); it != s.end() && it->is_array()) {
    // A "dialogs" array replaces the whole list instead of adding to it; entries that are not
    // strings are skipped.
    _dialogPaths.clear();
    for (auto& p : *it)
      if (p.is_string()) _dialogPaths.push_back(p.get<std::string>());
  }
  str("header", _headerPath);
  str("dialogFade", _dialogFadePath);
  str("overFade", _overFadePath);
  str("keyText", _keyTextPath);
  if (auto it = s.find("headerDispTime"); it != s.end() && it->is_number())
    HeaderDispTime = it->get<float>();
  if (auto it = s.find("dialogDispTime"); it != s.end() && it->is_number())
    DialogDispTime = it->get<float>();

  Scene* scene = GetScene();
  // The order of the paths is kept and matters: FrontDialog and PressMainButton search from the
  // end, so a later path counts as lying in front. Paths that resolve to no node are left out.
  _dialogs.clear();
  for (auto& p : _dialogPaths)
    if (Node* n = ResolveScenePath(scene, p, "UIManager")) _dialogs.push_back(n);
  _header = ResolveScenePath(scene, _headerPath, "UIManager");
  if (Node* n = ResolveScenePath(scene, _dialogFadePath, "UIManager"))
    _dialogFade = n->GetComponent<Image>();
  if (Node* n = ResolveScenePath(scene, _overFadePath, "UIManager"))
    OverFade = n->GetComponent<Image>();
  if (Node* n = ResolveScenePath(scene, _keyTextPath, "UIManager"))
    KeyText = n->GetComponent<Text>();
}

Header* UIManager::GetHeader() const { return _header ? _header->GetComponent<Header>() : nullptr; }

void UIManager::SetHeaderItem() { SetHeaderBackShown(true); }

void UIManager::SetHeaderBackShown(bool shown) {
  if (Header* h = GetHeader(); h && h->_btnBack) h->_btnBack->SetActive(shown);
}

void UIManager::Initialize() {
  if (_initialized) {
    Log().warn("### UIManager.Initialize called again; the dialogs are already created");
    return;
  }
  _initialized = true;
  // While this is set, HideDialog records no trace event, gives no warning for an unknown name,
  // and leaves the hook and OverFade alone, since each dialog hides itself during Create without
  // having been open.
  _creating = true;
  // The dimmers only dim: taps are kept off the screen by the open dialog itself, so a dimmer
  // left behind can never leave the screen dead.
  if (_dialogFade) _dialogFade->raycastTarget = false;
  if (OverFade) OverFade->raycastTarget = false;
  SetIsHeader(false);
  for (Node* n : _dialogs) {
    if (!n) continue;
    // Filed before Create, because Create hides the dialog by name and would not find it
    // otherwise. Of two nodes with the same name, the later one is the one found.
    _dialogsDictionary[n->Name()] = n;
    if (auto* d = dynamic_cast<DialogBase*>(n->GetComponent(n->Name())))
      d->Create();
    else {
      Log().error("### dialog \"{}\" carries no {} component; it opens as a bare panel", n->Name(),
                  n->Name());
      // Does for a bare panel what Create does for a real dialog: sends it to the closed height.
      HideDialog(n->Name());
    }
    n->SetActive(false);
  }
  if (OverFade) OverFade->SetEnabled(false);
  if (Header* h = GetHeader()) h->Create();
  _creating = false;
}

void UIManager::ShowDialog(const std::string& name) { Open(name, true); }

void UIManager::ShowNoAniDialog(const std::string& name) { Open(name, false); }

void UIManager::Open(const std::string& name, bool dim) {
  auto it = _dialogsDictionary.find(name);
  if (it == _dialogsDictionary.end()) {
    Log().warn("### ShowDialog: no dialog named \"{}\"", name);
    return;
  }
  Scene* s = GetScene();
  if (!s) return;
  // Marked open before Initialize runs, so code called from there already sees IsDialogOpen as
  // true. Being a set, it holds a reopened dialog once, and one close removes it.
  _openDialogs.insert(name);
  s->GetTrace().Event("dialog_show", {{"name", name}, {"dim", dim}});
  // A fade-out still running from a dialog closed a moment ago must not switch these off.
  if (OverFade) {
    s->Tweens().Kill(OverFade);
    OverFade->SetEnabled(true);
  }
  if (_dialogFade) {
    s->Tweens().Kill(_dialogFade);
    _dialogFade->SetEnabled(true);
    // The fade-out in HideDialog ends by deactivating this node, so it has to be activated again
    // here.
    _dialogFade->GetNode()->SetActive(true);
    _dialogFade->SetAlpha(0.f);
  }
  // The newest opening decides the dimming for the whole screen: ShowDialog takes the cover to 0.8
  // in 0.3 s, while ShowNoAniDialog takes it to 0 in 0.01 s even when a dimmed dialog is already
  // open.
  if (OverFade) tw::Fade(OverFade, dim ? kDim : 0.f, dim ? kOverFadeTime : 0.01f);
  Node* node = it->second;
  if (auto* d = dynamic_cast<DialogBase*>(node->GetComponent(name))) {
    // Initialize comes first: it activates the node and ends what the previous opening started,
    // before the slide begins.
    d->Initialize();
    d->Show();
  } else {
    node->SetActive(true);
    SlideY(node, node, kDialogOpenY, DialogDispTime);
  }
  if (_dialogFade) {
    auto seq = s->Tweens().NewSequence();
    // The target lets Kill(_dialogFade) find the whole sequence when the dialog is closed or
    // another one opens midway.
    seq.SetTarget(_dialogFade);
    seq.Append(tw::Fade(_dialogFade, 0.f, 0.f));
    seq.Append(tw::Fade(_dialogFade, dim ? kDim : 0.f, dim ? kDialogFadeTime : 0.01f));
  }
  if (DialogsChangedHook) DialogsChangedHook();
}

void UIManager::HideDialog(const std::string& name) {
  Scene* s = GetScene();
  if (!s) return;
  auto it = _dialogsDictionary.find(name);
  if (it != _dialogsDictionary.end()) {
    // Ends the opening's entry at once, not after the slide, so what the dialog started does not
    // run on while it moves away.
    if (auto* dialog = dynamic_cast<DialogBase*>(it->second->GetComponent(name))) dialog->Leave();
    SlideY(it->second, SlideKey(it->second, name), kDialogClosedY, DialogDispTime);
    if (!_creating) s->GetTrace().Event("dialog_hide", {{"name", name}});
  } else if (!_creating) {
    Log().warn("### HideDialog: no dialog named \"{}\"", name);
  }
  if (_dialogFade) {
    Image* fade = _dialogFade;
    s->Tweens().Kill(fade);
    tw::Fade(fade, 0.f, kDialogFadeTime).OnComplete([fade] { fade->GetNode()->SetActive(false); });
  }
  // True only for a dialog that was open, so hiding the same one twice calls the hook once. With A
  // and B open, hiding B leaves A in the set and OverFade as it is; hiding A then empties the set
  // and fades the cover out.
  bool wasOpen = _openDialogs.erase(name) > 0;
  // Called before the set is tested for being empty: if the hook opens another dialog, the cover
  // stays up for it.
  if (wasOpen && !_creating && DialogsChangedHook) DialogsChangedHook();
  // The last dialog gone: the screen behind comes back undimmed, whichever dialog it was.
  if (wasOpen && _openDialogs.empty() && OverFade && !_creating) {
    Image* over = OverFade;
    s->Tweens().Kill(over);
    tw::Fade(over, 0.f, kOverFadeTime).OnComplete([over] { over->SetEnabled(false); });
  }
}

DialogBase* UIManager::GetDialog(const std::string& dialogname) {
  auto it = _dialogsDictionary.find(dialogname);
  if (it == _dialogsDictionary.end()) {
    Log().warn("### GetDialog: no dialog named \"{}\"", dialogname);
    return nullptr;
  }
  auto* d = dynamic_cast<DialogBase*>(it->second->GetComponent(dialogname));
  if (!d) Log().warn("### GetDialog: dialog \"{}\" has no {} component", dialogname, dialogname);
  return d;
}

void UIManager::SetIsHeader(bool v) {
  // Recorded even when there is no header node, so IsHeaderShown reports what was last asked for.
  _headerShown = v;
  if (!_header) return;
  SlideY(_header, SlideKey(_header, "Header"), v ? kHeaderShownY : kHeaderHiddenY, HeaderDispTime);
}

bool DialogBase::BackOut() {
  // The close control may sit anywhere in the dialog's layout (under its "bg" panel, say).
  Node* close = GetNode()->Find("btn_close");
  if (!close) close = GetNode()->FindDeep("btn_close");
  auto* click = close ? close->GetComponent<CustomClickEvent>() : nullptr;
  // A missing or hidden close control means the dialog refuses Esc.
  if (!click || !close->ActiveInHierarchy()) return false;  // a dialog that closes itself
  PointerEvent e;
  // Runs the registered click action directly, so Esc closes the dialog the way a tap on the
  // button does.
  click->OnPointerClick(e);
  return true;
}

Node* UIManager::FrontDialog() const {
  // Front means last in the settings' list, not last opened. With A listed before B and both open,
  // B is in front even if A was opened after it.
  for (auto it = _dialogs.rbegin(); it != _dialogs.rend(); ++it)
    if (*it && IsDialogOpen((*it)->Name())) return *it;
  return nullptr;
}

bool UIManager::BackOut() {
  if (Node* d = FrontDialog()) {
    // The dialog's answer is final: when it refuses, the header's back action under it is not
    // tried.
    if (auto* dialog = dynamic_cast<DialogBase*>(d->GetComponent(d->Name())))
      return dialog->BackOut();
    // The close control may sit anywhere in the dialog's layout (under its "bg" panel, say).
    Node* close = d->Find("btn_close");
    if (!close) close = d->FindDeep("btn_close");
    auto* click = close ? close->GetComponent<CustomClickEvent>() : nullptr;
    if (!click || !close->ActiveInHierarchy()) return false;  // a dialog that closes itself
    PointerEvent e;
    click->OnPointerClick(e);
    return true;
  }
  if (!_openDialogs.empty()) return false;
  Header* h = GetHeader();
  if (!h || !h->BackCallback) return false;
  h->OnPointerClickBtnBack();
  return true;
}

bool UIManager::PressMainButton() {
  // The answer a reader gives most: 「さがしてみる」 is the question card's close, 「つぎへ」 a play.
  static const char* const kMain[] = {"btn_play", "btn_next", "btn_ok", "btn_yes", "btn_start",
                                      "btn_close"};
  for (auto it = _dialogs.rbegin(); it != _dialogs.rend(); ++it) {
    Node* d = *it;
    if (!d || !IsDialogOpen(d->Name())) continue;
    // Asked before the button names, so a dialog can take the key for an answer that is none of
    // them, as the choice dialog does.
    if (auto* dialog = dynamic_cast<DialogBase*>(d->GetComponent(d->Name()));
        dialog && dialog->PressMain())
      return true;
    for (const char* name : kMain) {
      Node* btn = d->Find(name);
      auto* click = btn ? btn->GetComponent<CustomClickEvent>() : nullptr;
      if (!click || !btn->ActiveInHierarchy()) continue;
      PointerEvent e;
      click->OnPointerClick(e);
      return true;
    }
    return false;  // the top dialog has no main button: nothing under it is pressed either
  }
  return false;
}

// With a dialog open, Space or Enter is taken even if PressMainButton finds nothing to press, so
// the key does not fall through to the story.
void UIManager::Update() {
  Scene* s = GetScene();
  if (!s) return;
  Input& in = s->GetInput();
  if (in.KeyPressed(Key::Escape)) BackOut();
  // While a dialog is up, Space and Enter are its own: the story under it never sees them.
  if (!_openDialogs.empty() && (in.TakeKeyPressed(Key::Space) || in.TakeKeyPressed(Key::Enter)))
    PressMainButton();
}

void UIManager::SetCallbackBtnBack(Action action) {
  // Replaces the previous screen's action. An empty one makes BackOut report false when no dialog
  // is open.
  if (Header* h = GetHeader())
    h->BackCallback = std::move(action);
  else
    Log().warn("### CallbackBtnBack: no header");
}

void FadeOutCover(float seconds, std::function<void()> then) {
  UIManager* ui = UIManager::Instance();
  Image* over = ui ? ui->OverFade : nullptr;
  if (!over) {
    if (then) then();
    return;
  }
  // A fade still running on the cover would compete with this one for its opacity.
  if (Scene* s = over->GetScene()) s->Tweens().Kill(over);
  tw::Fade(over, 0.f, seconds).OnComplete([over, then = std::move(then)] {
    // Switched off before the follow-up runs: if that opens a dialog, Open switches the cover on
    // again, and the reverse order would undo it.
    over->SetEnabled(false);
    if (then) then();
  });
}

}  // namespace nz
