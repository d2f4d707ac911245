/*
 * Polls from Update until the title is the current screen and the load is done, then makes a
 * single change to the requested layer.
 */
#include "puzzle/diagnosis_preview.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "state/game_manager.h"
#include "ui/layer.h"

namespace nz {

NZ_REGISTER_COMPONENT(ScreenPreview);

void ScreenPreview::Update() {
  if (entered) return;
  LayerManager* lm = LayerManager::HeldInstance();
  if (!lm || !lm->IsInitialized() || lm->CurrentScreen() != ScreenId::Top) return;
  // The screens read the remote status (ad thresholds, question count): wait for it.
  if (GameManager* gm = GameManager::HeldInstance(); gm && !Record<PlayGate>(*this).LoadDone)
    return;
  entered = true;
  Log().info("preview: entering {}", screen);
  lm->ChangeLayer(screen, true);
}

bool StartScreenPreview(Scene& scene, const std::string& screen) {
  Node* n = screen.empty() ? nullptr : scene.FindDeep(screen);
  // The name has to match twice: as a node in the scene and as the component class on that node,
  // which must derive from LayerBase.
  if (!n || !dynamic_cast<LayerBase*>(n->GetComponent(screen))) return false;
  auto* p = scene.Root()->AddComponent<ScreenPreview>();
  p->screen = screen;
  return true;
}

}  // namespace nz
