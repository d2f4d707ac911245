// The story screen's input: the tap that advances, the buttons and the page flicks.
#include "story/novel_layer.h"

#include <algorithm>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "state/game_manager.h"
#include "story/effects.h"
#include "story/mask_fade.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"
#include "story/novel_parts.h"

namespace nz {
using novel_parts::FadeNow;
using novel_parts::SetActive;

// ---------------------------------------------------------------- the advancing tap

void NovelLayer::OnPointerNextBtn() {
  if (_isAction) return;
  if (_onClicked && !(_nextImage && _nextImage->ActiveSelf())) return;
  if (!_isTyping) {
    if (_onYoru) DoneActionYoru();
    GoToNextTalk();
  }
  _onClicked = true;
}

// ---------------------------------------------------------------- buttons

void NovelLayer::OnPointerClickBtnBack() {
  StopSE();
  // Leaving during a hand-over must not pull the player into a puzzle or an ending from the
  // chapter list: it waits for their return.
  SuspendHandOver();
  if (SoundManager* s = Sound()) s->PlaySE("modoru");
  if (LayerManager* lm = LayerManager::Instance()) {
    if (lm->_fade)
      lm->_fade->CrossFade("StageSelectLayer", true);
    else
      lm->ChangeLayer("StageSelectLayer", true);
  }
  _doNotInit = true;
}

void NovelLayer::OnPointerClickBtnLog() {
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = staging::DIALOG_TIME;
    ui->ShowDialog("LogDialog");
  }
}

void NovelLayer::OnPointerBtnConfig() {
  if (SoundManager* s = Sound()) s->PlaySE("kettei");
  GameManager* gm = GM();
  if (!gm || !gm->isPlaying) return;
  gm->isPlaying = false;
  if (UIManager* ui = UIManager::Instance()) {
    ui->DialogDispTime = staging::DIALOG_TIME;
    ui->ShowDialog("ConfigDialog");
  }
}

void NovelLayer::OnPointerBtnTrapClose() {
  SetActive(_trapBg, false);
  // The trap rectangle and the banner belong to the ad side, which places nothing in this
  // build; closing the overlay is all there is to do here.
  Log().info("### NovelLayer: trap overlay closed");
}

void NovelLayer::FlickRightCallback() {
  UIManager* ui = UIManager::Instance();
  if (!ui || ui->NowPage == 1) return;
  ui->FlickDialog(_selectDialog, static_cast<int>(FlickDirection::Right), ui->NowPage - 1);
  ui->NowPage -= 1;
}

void NovelLayer::FlickLeftCallback() {
  UIManager* ui = UIManager::Instance();
  if (!ui || ui->NowPage == ui->MaxPage) return;
  ui->FlickDialog(_selectDialog, static_cast<int>(FlickDirection::Left), ui->NowPage + 1);
  ui->NowPage += 1;
}

}  // namespace nz
