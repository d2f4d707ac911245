/*
 * Builds a panel with a centred line of text under the scene's root and has the owner destroy it
 * by a timed call; an owner without a scene gets neither the panel nor the log line.
 */
#include "ui/notice.h"

#include "engine/component.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

void ShowScreenNotice(Component& owner, const std::string& text, float seconds,
                      const char* nodeName) {
  Scene* scene = owner.GetScene();
  if (!scene) return;
  Log().info("### Notice: {}", text);
  scene->GetTrace().Event("notice", {{"text", text}});
  Node* n = scene->Root()->CreateChild(nodeName);
  n->SetAnchoredPosition({0, -200});
  n->SetSizeDelta({620, 110});
  auto* bg = n->AddComponent<Image>();
  bg->color = {0.1f, 0.1f, 0.12f, 0.88f};
  bg->raycastTarget = false;  // a notice never swallows a tap
  Node* label = n->CreateChild("text");
  label->SetAnchors({0, 0}, {1, 1});
  label->SetSizeDelta({-20, 0});
  auto* t = label->AddComponent<Text>();
  t->text = text;
  t->fontSize = 32;
  t->alignment = Text::Align::MiddleCenter;
  t->color = {1, 1, 1, 1};
  // The lambda captures this call's own node, so it removes exactly that one instead of searching
  // by nodeName, which several notices may share.
  owner.Invoke("HideNotice", seconds, [n] { n->Destroy(); });
}

}  // namespace nz
