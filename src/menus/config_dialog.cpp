/*
 * Runs the settings panel, the paged help pictures and the grade badge. In each dialog Create
 * looks up nodes and wires taps, and Initialize refreshes what is shown from the pointers Create
 * stored, so Create has to come first. The settings panel leads to the other two: it closes
 * itself, and the callback passed along with the closing fade shows the next dialog. The music
 * switch is kept in the Progress record, and both the button's face and the SoundManager follow
 * it.
 */
#include "menus/config_dialog.h"

#include <algorithm>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "services/share_manager.h"
#include "state/game_manager.h"
#include "ui/click.h"
#include "ui/settings_data.h"

namespace nz {

NZ_REGISTER_COMPONENT(ConfigDialog);
NZ_REGISTER_COMPONENT(HelpDialog);
NZ_REGISTER_COMPONENT(ClassDialog);

namespace {

// Does nothing when the component has no scene or the scene has no SoundManager, so tap handlers
// can call it without checking.
void PlaySE(Component* c, const std::string& id) {
  if (Scene* s = c->GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE(id);
}

// Closing one of these dialogs: it slides away, the dimmer behind fades out in 0.3 s and is
// switched off, and only then does whatever comes next begin.
void CloseDialog(DialogBase* d, float fade, std::function<void()> then) {
  d->Hide();
  FadeOutCover(fade, std::move(then));
}

Image* ImageOf(Node* n) { return n ? n->GetComponent<Image>() : nullptr; }

}  // namespace

// ---------------------------------------------------------------- ConfigDialog

void ConfigDialog::LoadSettings(const nlohmann::json& s) {
  // A key missing from the scene file keeps the default path given in the header.
  _bgmOnPath = s.value("bgmOn", _bgmOnPath);
  _bgmOffPath = s.value("bgmOff", _bgmOffPath);
}

void ConfigDialog::Create() {
  DialogBase::Create();
  Resources& res = GetScene()->GetResources();
  _bgmOn = res.LoadSprite(_bgmOnPath);
  _bgmOff = res.LoadSprite(_bgmOffPath);
  // Looked up before ShowMusicFace runs below; that call needs this image and both sprites loaded
  // above.
  _musicFace = ImageOf(GetNode()->FindDeep("btn_music"));
  BindRow("btn_close", [this] { OnPointerClickBtnClose(); });
  BindRow("btn_help", [this] { OnPointerBtnHelp(); });
  BindRow("btn_music", [this] { OnPointerBtnBGM(); });
  BindRow("btn_review", [this] { OnPointerBtnReview(); });
  BindRow("btn_share", [this] { OnPointerBtnShare(); });
  BindRow("btn_recruit", [this] { OnPointerBtnRecruit(); });
  BindRow("btn_PP", [this] { OnPointerClickBtnPP(); });
  BindRow("btn_class", [this] { OnPointerBtnClass(); });
  ShowMusicFace();
  Relayout();
}

// A missing row is logged and skipped, so a layout without one of the buttons still gets the
// others wired. The action runs on a pointer click with the default tap animation.
bool ConfigDialog::BindRow(const std::string& name, Action action) {
  Node* n = GetNode() ? GetNode()->FindDeep(name) : nullptr;
  if (!n) {
    Log().warn("### ConfigDialog: no \"{}\"", name);
    return false;
  }
  return ClickEventOf(n)->RegisterCallback(CustomClickEvent::CallbackType::PointerClick,
                                           std::move(action), CustomClickEvent::Animation::Default);
}

void ConfigDialog::Relayout() {
  Node* rows = GetNode()->Find("bg/rows");
  Node* bg = GetNode()->Find("bg");
  auto* layout = rows ? rows->GetComponent<LayoutGroup>() : nullptr;
  if (!layout || !bg) return;
  // Rebuilt first, because the panel height below is computed from the size and position the rows
  // have after layout.
  layout->Rebuild();
  // The panel holds its title above the rows and a margin below them.
  float top = -rows->anchoredPosition().y;
  // Only the height changes. With the rows anchored at y = -80 and 400 high, top is 80 and the
  // panel becomes 80 + 400 + 56 = 536.
  bg->SetSize({bg->Size().x, top + rows->Size().y + 56.f});
}

void ConfigDialog::Initialize() {
  DialogBase::Initialize();
  std::string text;
  // Without the settings asset the share text is empty.
  if (auto settings = EditorSettingData::Load(GetScene()->GetResources()))
    text = settings->SHARE_TEXT;
  _shareText = FormatWithoutArguments(text);
  // The title screen has a switch of its own: show what is true now.
  ShowMusicFace();
}

// Copies a brace and then steps over an identical one right after it, so pairs collapse from the
// left: "{{a}}" gives "{a}" and "{{{" gives "{{". A lone brace is kept, and "{0}" passes through
// unchanged.
std::string ConfigDialog::FormatWithoutArguments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
  }
  return out;
}

SoundManager* ConfigDialog::Sound() const {
  Scene* s = GetScene();
  return s ? s->FindComponent<SoundManager>() : nullptr;
}

// Reads as off while there is no GameManager; the record is touched only once one exists.
bool ConfigDialog::IsBGM() const {
  GameManager* gm = GameManager::Instance();
  return gm && Record<Progress>(*this).IsBGM;
}

void ConfigDialog::ShowMusicFace() {
  if (_musicFace) _musicFace->SetSprite(IsBGM() ? _bgmOn : _bgmOff);
}

void ConfigDialog::SetIsBGM(bool on) {
  // Stored before the face is redrawn, since ShowMusicFace reads the value back through IsBGM.
  if (GameManager::Instance()) Record<Progress>(*this).IsBGM = on;
  ShowMusicFace();
  SoundManager* sm = Sound();
  if (!sm) return;
  if (on) {
    // The title's switch may have silenced music altogether; this switch brings it back.
    if (!sm->IsMusicOn()) sm->SetMusicOn(true);
    // With no current track there is nothing to resume; the stored switch and the face have
    // already changed by now.
    if (sm->CurrentBGM.empty()) return;
    sm->HoldMusic(false);
  } else {
    if (sm->CurrentBGM.empty()) return;
    // Paused where it is, and kept paused through whatever the story plays meanwhile.
    sm->HoldMusic(true);
  }
}

void ConfigDialog::OnPointerBtnBGM() {
  PlaySE(this, "kettei");
  SetIsBGM(!IsBGM());
}

// The default argument in the header is an empty function, meaning nothing follows the fade.
void ConfigDialog::Close(std::function<void()> then) { CloseDialog(this, kCloseFade, std::move(then)); }

void ConfigDialog::OnPointerClickBtnClose() {
  PlaySE(this, "modoru");
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  Close();
}

void ConfigDialog::OnPointerBtnHelp() {
  // The sound and the help dialog wait for the fade. The callback captures this dialog, so the
  // component must outlive its own closing. SetIsPlaying is not queued here; the help dialog
  // queues it when it closes.
  Close([this] {
    PlaySE(this, "kettei");
    if (UIManager* ui = UIManager::Instance()) {
      ui->DialogDispTime = 0.5f;
      ui->ShowDialog("HelpDialog");
    }
  });
}

void ConfigDialog::OnPointerBtnClass() {
  Close([this] {
    PlaySE(this, "kettei");
    UIManager* ui = UIManager::Instance();
    if (!ui) return;
    // Set before the badge dialog is shown, so that its close button knows to queue SetIsPlaying.
    // If the lookup gives null or another type, the flag is skipped and the dialog is still
    // requested.
    if (auto* cls = dynamic_cast<ClassDialog*>(ui->GetDialog("ClassDialog")))
      cls->restorePlay = true;
    ui->DialogDispTime = 0.5f;
    ui->ShowDialog("ClassDialog");
  });
}

// The text in `what` serves the log only. An empty address is reported apart from one that could
// not be opened, and the address is logged through UrlForLog rather than as it stands.
void ConfigDialog::OpenUrl(const std::string& url, const char* what) {
  IServices* p = GetScene() ? GetScene()->Platform() : nullptr;
  if (url.empty()) {
    Log().warn("### ConfigDialog: no {} address", what);
    return;
  }
  // The platform's opener takes web addresses only; anything else is refused there and logged.
  if (!p || !p->OpenURL(url))
    Log().warn("### ConfigDialog: cannot open the {} \"{}\"", what, UrlForLog(url));
}

void ConfigDialog::OnPointerBtnReview() {
  PlaySE(this, "kettei");
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  OpenUrl(RemoteDataManager::GetStatus().ShareLink, "review");
}

void ConfigDialog::OnPointerBtnShare() {
  PlaySE(this, "kettei");
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  if (ShareManager* share = ShareManager::Instance())
    share->Share(_shareText);
  else
    Log().warn("### ConfigDialog: no ShareManager in the scene");
}

void ConfigDialog::OnPointerBtnRecruit() {
  PlaySE(this, "kettei");
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  auto settings = EditorSettingData::Load(GetScene()->GetResources());
  // Missing settings turn into an empty address, which OpenUrl logs and drops.
  OpenUrl(settings ? settings->RECRUIT_URL : "", "recruiting page");
}

void ConfigDialog::OnPointerClickBtnPP() {
  PlaySE(this, "kettei");
  auto settings = EditorSettingData::Load(GetScene()->GetResources());
  OpenUrl(settings ? settings->PRIVACY_POLICY : "", "privacy policy");
}

// ---------------------------------------------------------------- HelpDialog

void HelpDialog::LoadSettings(const nlohmann::json& s) {
  if (auto it = s.find("helps"); it != s.end() && it->is_array()) {
    // A list in the scene file replaces the earlier paths instead of adding to them; entries that
    // are not strings are skipped. Without an array under "helps" the old list stays.
    _helpPaths.clear();
    for (auto& p : *it)
      if (p.is_string()) _helpPaths.push_back(p.get<std::string>());
  }
}

void HelpDialog::Create() {
  DialogBase::Create();
  Resources& res = GetScene()->GetResources();
  // Emptied first so that a repeated Create does not double the pages. Sprites keep the order of
  // the paths, which is the page order.
  _helps.clear();
  for (auto& p : _helpPaths) _helps.push_back(res.LoadSprite(p));
  if (_helps.empty()) Log().warn("### HelpDialog: no help pictures");
  _nextButton = GetNode()->Find("bg/btn_next");
  _closeButton = GetNode()->Find("bg/btn_close");
  _dialogBg = ImageOf(GetNode()->Find("bg/dialogBg"));
  SetPointerClick("bg/btn_next", [this] { OnPointerClickBtnNext(); });
  SetPointerClick("bg/btn_close", [this] { OnPointerClickBtnClose(); });
}

// Brings picture and buttons in line with _count. With three pages, counts 0 and 1 show "next" and
// count 2 shows "close". With no pages the last index is -1, so count 0 already counts as last and
// the close button is there.
void HelpDialog::ShowPage() {
  if (_dialogBg && _count >= 0 && _count < PageCount()) _dialogBg->SetSprite(_helps[_count]);
  // The last page closes the help instead of turning it.
  bool last = _count >= PageCount() - 1;
  if (_nextButton) _nextButton->SetActive(!last);
  if (_closeButton) _closeButton->SetActive(last);
}

void HelpDialog::Initialize() {
  DialogBase::Initialize();
  ShowPage();
}

void HelpDialog::OnPointerClickBtnNext() {
  PlaySE(this, "kettei");
  // Keeps _count from passing the last page, even if a tap arrives when there is nothing left to
  // turn. The tap sound has played by then.
  if (_count >= PageCount() - 1) return;
  ++_count;
  ShowPage();
}

void HelpDialog::OnPointerClickBtnClose() {
  PlaySE(this, "modoru");
  // Back to the first page for the next opening, since Initialize shows whatever page _count
  // names. The picture itself is not redrawn here, so the page does not jump while the dialog
  // slides away.
  _count = 0;
  NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  CloseDialog(this, ConfigDialog::kCloseFade, {});
}

// ---------------------------------------------------------------- ClassDialog

int ClassDialog::PictureIndex(int grade, int pictures) {
  // Answered before the clamp, whose upper bound would otherwise fall below its lower one; callers
  // must check for -1 before indexing.
  if (pictures <= 0) return -1;
  return std::clamp(grade + 1, 0, pictures - 1);
}

void ClassDialog::Create() {
  DialogBase::Create();
  _gradeImage = ImageOf(GetNode()->Find("bg/class"));
  if (!_gradeImage) Log().warn("### ClassDialog: no \"bg/class\" image");
  SetPointerClick("bg/btn_close", [this] { OnPointerClickBtnClose(); });
}

void ClassDialog::Initialize() {
  GameSettings& settings = Record<GameSettings>(*this);
  DialogBase::Initialize();
  GameManager* gm = GameManager::Instance();
  if (!gm) return;
  // Worked out on each Initialize, so the badge follows the grade as it is at that moment.
  int grade = gm->CheckGradeData();
  _shown = PictureIndex(grade, static_cast<int>(settings.GradeImageList.size()));
  if (_shown < 0) {
    Log().warn("### ClassDialog: no grade pictures");
    return;
  }
  if (_gradeImage) _gradeImage->SetSpritePath(settings.GradeImageList[_shown]);
}

void ClassDialog::OnPointerClickBtnClose() {
  PlaySE(this, "modoru");
  // The flag serves one closing: it is cleared here, and only an opening that set it again queues
  // SetIsPlaying.
  if (restorePlay) {
    restorePlay = false;
    NZ_INVOKE(SetIsPlaying, kPlayingDelay);
  }
  CloseDialog(this, ConfigDialog::kCloseFade, {});
}

}  // namespace nz
