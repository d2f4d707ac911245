/*
 * Feeds the scene's input to a touch tracker on each update and logs when a touch begins, moves or
 * ends; waking decides whether the child "AnswerRect" is shown.
 */
#include "story/illust_layer.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "state/game_manager.h"

namespace nz {

NZ_REGISTER_COMPONENT(IllustLayer);

void IllustLayer::Awake() {
  _touch = TouchManager();
  _answerRect = GetNode()->Find("AnswerRect");
  GameManager* gm = GameManager::Instance();
  // The debug flag is read only here, so switching it later leaves the rectangle as it was; with
  // no GameManager the record is not read and the rectangle is hidden.
  if (_answerRect) _answerRect->SetActive(gm && Record<GameSettings>(*this).isDebugMode);
}

void IllustLayer::Update() {
  Scene* scene = GetScene();
  if (!scene) return;
  _touch.update(scene->GetInput());
  // The phase counts only while the flag is set, so a frame without it logs nothing.
  if (!_touch._touch_flag) return;
  switch (_touch._touch_phase) {
    case TouchManager::kBegan:
      Log().info("### Began");
      break;
    case TouchManager::kMoved:
      Log().info("### Moved");
      break;
    case TouchManager::kEnded:
      Log().info("### Ended");
      break;
    default:
      break;
  }
}

}  // namespace nz
