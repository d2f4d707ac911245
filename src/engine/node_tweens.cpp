// Tweens of the usual node, graphic and canvas-group properties.
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/tween.h"
#include "engine/ui.h"

namespace nz {

namespace tw {
namespace {

// Outside any scene there is no clock to run a tween by: it is not made, and the empty handle
// it gets back does nothing.
TweenManager* ManagerOf(const Node* n) {
  if (n && n->GetScene()) return &n->GetScene()->Tweens();
  Log().warn("tween on {} outside the scene: it will not run", n ? n->Name() : "a missing node");
  return nullptr;
}

// The tweens of a Graphic, CanvasGroup or Image resolve to this overload through the base class. A
// null pointer is accepted and gives null back, which is why callers test the result before they
// touch the component.
TweenManager* ManagerOf(const Component* c) {
  if (c && c->GetScene()) return &c->GetScene()->Tweens();
  Log().warn("tween on {} outside the scene: it will not run",
             c ? c->ClassName() : "a missing component");
  return nullptr;
}

}  // namespace

// The pattern the tweens below follow: return before using the node when there is no manager, then
// hand over a getter, a setter, the end value and the duration. The lambdas hold a bare pointer,
// which keeps nothing alive, so they must not run after the node is gone.
TweenHandle LocalMove(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To([n] { return n->LocalPosition(); }, [n](Vec2 v) { n->SetLocalPosition(v); }, to,
           duration)
      .SetTarget(n)
      .ShowsOn(n);
}

TweenHandle LocalMoveX(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->LocalPosition().x; }),
          [n](float x) {
            // The y is read afresh at each step instead of being captured at the start, so
            // something else may move the node vertically meanwhile. With the node at (10, 40), a
            // step to x = 25 writes (25, 40).
            Vec2 p = n->LocalPosition();
            n->SetLocalPosition({x, p.y});
          },
          to, duration)
      .SetTarget(n)
      .ShowsOn(n);
}

// The counterpart of LocalMoveX. Run together, the two give each axis its own duration, which one
// LocalMove cannot.
TweenHandle LocalMoveY(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->LocalPosition().y; }),
          [n](float y) {
            Vec2 p = n->LocalPosition();
            n->SetLocalPosition({p.x, y});
          },
          to, duration)
      .SetTarget(n)
      .ShowsOn(n);
}

// Anchored positions are measured from the anchors, local ones from the parent's pivot, so the
// same end value can land elsewhere than with LocalMove.
TweenHandle AnchorPos(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To([n] { return n->anchoredPosition(); }, [n](Vec2 v) { n->SetAnchoredPosition(v); }, to,
           duration)
      .SetTarget(n)
      .ShowsOn(n);
}

TweenHandle AnchorPosX(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->anchoredPosition().x; }),
          [n](float x) {
            n->SetAnchoredPosition({x, n->anchoredPosition().y});
          },
          to, duration)
      .SetTarget(n)
      .ShowsOn(n);
}

TweenHandle AnchorPosY(Node* n, float to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->anchoredPosition().y; }),
          [n](float y) {
            // The current x goes back unchanged, so this can run beside AnchorPosX.
            n->SetAnchoredPosition({n->anchoredPosition().x, y});
          },
          to, duration)
      .SetTarget(n)
      .ShowsOn(n);
}

// Both axes end at the same number, whatever they start from: a node at (1, 0.5) scaled to 2 ends
// at (2, 2), so its proportions are not kept.
TweenHandle Scale(Node* n, float to, float duration) { return Scale(n, Vec2{to, to}, duration); }

TweenHandle Scale(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m->To([n] { return n->localScale(); }, [n](Vec2 v) { n->SetLocalScale(v); }, to, duration)
      .SetTarget(n)
      .ShowsOn(n);
}

// With the anchors apart this is not the size itself but what is added to the span between them.
TweenHandle SizeDelta(Node* n, Vec2 to, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m->To([n] { return n->sizeDelta(); }, [n](Vec2 v) { n->SetSizeDelta(v); }, to, duration)
      .SetTarget(n)
      .ShowsOn(n);
}

// The end angle is absolute and passed on as a plain number; nothing here picks the shorter way
// round. From 350 to 10 the end lies 340 degrees back, not 20 ahead.
TweenHandle Rotate(Node* n, float degrees, float duration) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([n] { return n->localRotation(); }),
          [n](float d) { n->SetLocalRotation(d); }, degrees, duration)
      .SetTarget(n)
      .ShowsOn(n);
}

TweenHandle Fade(Graphic* g, float alpha, float duration) {
  TweenManager* m = ManagerOf(g);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([g] { return g->Alpha(); }), [g](float a) { g->SetAlpha(a); },
          alpha, duration)
      .SetTarget(g)
      .ShowsOn(g->GetNode());
}

// Reads the group's alpha field directly but writes through SetAlpha, as the Graphic version does.
TweenHandle Fade(CanvasGroup* g, float alpha, float duration) {
  TweenManager* m = ManagerOf(g);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([g] { return g->alpha; }), [g](float a) { g->SetAlpha(a); }, alpha,
          duration)
      .SetTarget(g)
      .ShowsOn(g->GetNode());
}

TweenHandle ColorTo(Graphic* g, Color to, float duration) {
  TweenManager* m = ManagerOf(g);
  if (!m) return {};
  return m->To([g] { return g->color; }, [g](Color c) { g->SetColor(c); }, to, duration)
      .SetTarget(g)
      .ShowsOn(g->GetNode());
}

TweenHandle FillAmount(Image* img, float to, float duration) {
  TweenManager* m = ManagerOf(img);
  if (!m) return {};
  return m
      ->To(
          std::function<float()>([img] { return img->fillAmount; }),
          [img](float f) {
            img->fillAmount = f;
            // Assigning the plain field tells the scene nothing, so it is marked dirty by hand.
            // The scene is looked up at each step because the image may have left it since the
            // tween was made.
            if (Scene* s = img->GetScene()) s->MarkDirty();
          },
          to, duration)
      .SetTarget(img)
      .ShowsOn(img->GetNode());
}

// There is no end value here, and the duration comes before the strength. One strength serves both
// axes: 10 becomes (10, 10).
TweenHandle ShakePosition(Node* n, float duration, float strength, int vibrato, float randomness,
                          bool snapping, bool fadeOut) {
  TweenManager* m = ManagerOf(n);
  if (!m) return {};
  return m
      ->Shake([n] { return n->LocalPosition(); }, [n](Vec2 v) { n->SetLocalPosition(v); }, duration,
              Vec2{strength, strength}, vibrato, randomness, snapping, fadeOut)
      .SetTarget(n)
      .ShowsOn(n);
}

// The owner becomes the sequence's target, and its scene supplies the manager.
SequenceHandle NewSequence(Node* owner) {
  TweenManager* m = ManagerOf(owner);
  if (!m) return {};
  return m->NewSequence().SetTarget(owner);
}

}  // namespace tw

}  // namespace nz
