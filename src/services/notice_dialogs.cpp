/*
 * Both notices close the same way: hide, ask GameManager to try again, fade the overlay.
 * GameManager delays its check by 1 second for content and 0.1 for the network, so a returning
 * notice opens after the 0.01 second fade has ended.
 */
#include "services/notice_dialogs.h"

#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"

namespace nz {

NZ_REGISTER_COMPONENT(OffLineDialog);
NZ_REGISTER_COMPONENT(NetworkDialog);

namespace {
// The overlay the notice was shown over goes away with it.
void FadeOutOverlay() {
  UIManager* ui = UIManager::Instance();
  if (!ui || !ui->OverFade) return;
  Image* overlay = ui->OverFade;
  // The completion uses the captured pointer, so the overlay must outlive the tween.
  tw::Fade(overlay, 0.f, 0.01f).OnComplete([overlay] { overlay->SetEnabled(false); });
}
}  // namespace

void OffLineDialog::Create() {
  DialogBase::Create();
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
}

void OffLineDialog::OnPointerClickBtnClose() {
  Hide();
  if (GameManager* gm = GameManager::Instance()) gm->GetRemoteData();
  FadeOutOverlay();
}

void NetworkDialog::Create() {
  DialogBase::Create();
  SetPointerClick("btn_close", [this] { OnPointerClickBtnClose(); });
}

void NetworkDialog::OnPointerClickBtnClose() {
  Hide();
  if (GameManager* gm = GameManager::Instance()) gm->CheckNetwork();
  FadeOutOverlay();
}

}  // namespace nz
