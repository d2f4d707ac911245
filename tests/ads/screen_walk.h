#pragma once
// What the player sees of the ads, frame by frame: the creatives on screen (by network and place)
// and the controls a tap can reach (found as the game's own raycast finds them, with the ad views
// left out). A walk through the screens checks after every frame that no creative lies over a
// control the player can press, and at named moments that the creatives on screen are those a
// table asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../common/game_harness.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/ui.h"
#include "ui/click.h"
#include "ui/dialog.h"
#include "ui/settings_data.h"

namespace nz::test {

struct Seen {
  std::string what;  // "banner", "rect:admob2", "trap:adg", "full"
  Rect rect;         // canvas space
};

// A node's path from the root, for messages.
inline std::string PathOf(const Node* n) {
  std::string p;
  for (; n && n->Parent(); n = n->Parent()) p = "/" + n->Name() + p;
  return p.empty() ? "/" : p.substr(1);
}

class ScreenWatch {
 public:
  explicit ScreenWatch(GameHarness& g) : _g(g) {
    if (auto data = AdvertisementData::Load(g.scene->GetResources())) {
      _units[data->ANDROID.ADMOB_RECTANGLE] = "admob1";
      _units[data->ANDROID.ADMOB_RECTANGLE_2] = "admob2";
      _units[data->ANDROID.ADMOB_RECTANGLE_3] = "admob3";
    }
  }

  // Creatives drawn now: active ad views under the overlay, named by source and place.
  std::vector<Seen> Creatives() {
    std::vector<Seen> out;
    Node* overlay = _g.Find("AdViews");
    if (!overlay || !overlay->ActiveInHierarchy()) return out;
    for (auto& c : overlay->Children()) {
      if (!c->ActiveSelf() || c->PendingDestroy()) continue;
      Rect r = c->CanvasRect();
      const std::string& name = c->Name();
      std::string what;
      if (name == "Banner") {
        what = "banner";
      } else if (name == "Interstitial" || name == "Rewarded") {
        what = "full";
      } else {
        // The bottom edge of the canvas: a normal place; anywhere else: the trap's place.
        const bool bottom = r.y < -kCanvasHeight / 2 + 1;
        std::string source = "adg";
        if (name == "Rectangle") {
          source = "admob?";
          if (Node* d = c->Find("detail"))
            if (auto* t = d->GetComponent<Text>()) {
              auto it = _units.find(t->text);
              source = it != _units.end() ? it->second : "admob1";  // test units: slot 1
            }
        }
        what = std::string(bottom ? "rect:" : "trap:") + source;
      }
      out.push_back({what, r});
    }
    // A full-screen ad covers whatever else is up.
    for (auto& c : out)
      if (c.what == "full") return {c};
    return out;
  }
  std::multiset<std::string> CreativeNames() {
    std::multiset<std::string> s;
    for (auto& c : Creatives()) s.insert(c.what);
    return s;
  }

  // Controls a tap can reach now: an enabled press handler on an active node whose centre the
  // game's raycast (ads left out) hands to that very handler.
  std::vector<std::pair<std::string, Rect>> Controls() {
    std::vector<std::pair<std::string, Rect>> out;
    Node* overlay = _g.Find("AdViews");
    std::vector<Node*> handlers;
    Collect(_g.scene->Root(), overlay, handlers);
    for (Node* n : handlers) {
      Rect r = n->CanvasRect();
      if (r.w < 1 || r.h < 1) continue;
      Node* hit = Raycast(r.Center(), overlay);
      if (hit && HandlerOf(hit) == n) out.push_back({PathOf(n), r});
    }
    return out;
  }

  // Every creative against every reachable control; a message per overlap. Only controls under
  // some creative are raycast (a walk of the whole tree each).
  std::vector<std::string> Overlaps() {
    std::vector<std::string> faults;
    std::vector<Seen> creatives;
    for (auto& c : Creatives())
      if (c.what != "full") creatives.push_back(c);  // a full-screen ad is the moment itself
    if (creatives.empty()) return faults;
    Node* overlay = _g.Find("AdViews");
    std::vector<Node*> handlers;
    Collect(_g.scene->Root(), overlay, handlers);
    for (Node* n : handlers) {
      Rect r = n->CanvasRect();
      if (r.w < 1 || r.h < 1) continue;
      std::vector<const Seen*> over;
      for (auto& c : creatives) {
        Rect i = c.rect.Intersect(r);
        if (i.w > 0.5f && i.h > 0.5f) over.push_back(&c);
      }
      if (over.empty()) continue;
      Node* hit = Raycast(r.Center(), overlay);
      if (!hit || HandlerOf(hit) != n) continue;
      for (const Seen* c : over) faults.push_back(c->what + " over " + PathOf(n));
    }
    return faults;
  }

 private:
  static bool Handles(const Node* n) {
    for (auto& c : n->Components()) {
      if (!c->IsActiveAndEnabled()) continue;
      if (auto* click = dynamic_cast<CustomClickEvent*>(c.get())) {
        using T = CustomClickEvent::CallbackType;
        if (click->HasCallback(T::PointerClick) || click->HasCallback(T::PointerUp) ||
            click->HasCallback(T::PointerDown))
          return true;
        continue;
      }
      if (auto* b = dynamic_cast<Button*>(c.get())) {
        if (b->IsInteractable()) return true;
        continue;
      }
    }
    return false;
  }
  static Node* HandlerOf(Node* hit) {
    for (Node* n = hit; n; n = n->Parent())
      for (auto& c : n->Components())
        if (c->IsActiveAndEnabled() && (dynamic_cast<IPointerClickHandler*>(c.get()) ||
                                        dynamic_cast<IPointerUpHandler*>(c.get()) ||
                                        dynamic_cast<IPointerDownHandler*>(c.get())))
          return n;
    return nullptr;
  }
  // A dialog still sliding in or out is not yet (no longer) a place to press.
  static bool Sliding(const Node* n) {
    return n->Parent() && n->Parent()->Name() == "Dialogs" && n->LocalPosition().y != 0.f;
  }
  static void Collect(Node* n, Node* skip, std::vector<Node*>& out) {
    if (n == skip || !n->ActiveSelf() || n->PendingDestroy() || Sliding(n)) return;
    if (Handles(n)) out.push_back(n);
    for (auto& c : n->Children()) Collect(c.get(), skip, out);
  }
  // The engine's raycast, leaving one subtree out.
  static void Ray(Node* n, Vec2 p, Node* skip, bool clipped, Node*& hit) {
    if (n == skip || !n->ActiveSelf() || n->PendingDestroy()) return;
    if (auto* g = n->GetComponent<CanvasGroup>())
      if (g->IsActiveAndEnabled() && !g->blocksRaycasts) return;
    const bool inside = n->LocalRect().Contains(n->CanvasToLocal(p));
    if (!clipped)
      for (auto& c : n->Components()) {
        auto* gr = dynamic_cast<Graphic*>(c.get());
        if (gr && gr->Enabled() && gr->raycastTarget && inside) {
          hit = n;
          break;
        }
      }
    bool masks = false;
    if (auto* m = n->GetComponent<RectMask>()) masks = m->Enabled();
    for (auto& ch : n->Children()) Ray(ch.get(), p, skip, clipped || (masks && !inside), hit);
  }
  Node* Raycast(Vec2 canvasPoint, Node* skip) {
    Node* hit = nullptr;
    Ray(_g.scene->Root(), canvasPoint, skip, false, hit);
    return hit;
  }

  GameHarness& _g;
  std::map<std::string, std::string> _units;
};

}  // namespace nz::test
