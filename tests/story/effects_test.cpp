// The effect components and the mask fades, on a bare scene with the fixed clock.
#include "story/effects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "story/mask_fade.h"
#include "story/particles.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

// gtest builds a new fixture object for each test, so every test starts from its own scene and no
// node is carried over.
class EffectsTest : public ::testing::Test {
 protected:
  EffectsTest() : scene(AssetsDir()) {}
  // The new node hangs under the scene root and belongs to the tree. The pointer handed back is
  // only borrowed and must not be used once the node has been destroyed.
  Node* Add(const std::string& name, Vec2 pos = {}) {
    Node* n = scene.Root()->CreateChild(name);
    n->SetLocalPosition(pos);
    return n;
  }
  Scene scene;
};

TEST_F(EffectsTest, DriftReturnsToItsStartAtTheEndPoint) {
  Node* start = Add("start", {-100, 0});
  Node* end = Add("end", {-90, 0});
  Node* bg = Add("bg", {-100, 0});
  auto* drift = bg->AddComponent<BackgroundAnimation>();
  drift->startPos = start;
  drift->endPos = end;
  drift->xVal = 6;  // 0.1 per frame: the end is 10 units away
  drift->yVal = 3;
  scene.Step();
  EXPECT_NEAR(bg->LocalPosition().x, -99.9, 1e-3);
  EXPECT_NEAR(bg->LocalPosition().y, 0.05, 1e-3);
  bool returned = false;
  for (int i = 0; i < 200 && !returned; ++i) {
    scene.Step();
    // The first frame already left x at -99.9, so a value below -99.95 can only mean a jump back
    // to the start. The trip takes about 100 frames, and the limit of 200 ends the loop if the
    // jump never comes.
    returned = bg->LocalPosition().x < -99.95;
  }
  EXPECT_TRUE(returned);
  EXPECT_NEAR(bg->LocalPosition().y, 0, 1e-3);  // back at the start point, y included
}

TEST_F(EffectsTest, DriftReturnsInTheFrameItReachesTheEndPoint) {
  // 0.1 a frame from -100 towards -89.95: frame 100 is at -90.0, short of it; frame 101 at -89.9
  // is past it and is put back at the start in that same frame.
  Node* start = Add("start", {-100, 40});
  // The end lies half a step between two frame positions (10.05 / 0.1 = 100.5), so float error
  // adding up over the frames cannot change which frame passes it.
  Node* end = Add("end", {-89.95f, 0});
  Node* bg = Add("bg", {-100, 40});
  auto* drift = bg->AddComponent<BackgroundAnimation>();
  drift->startPos = start;
  drift->endPos = end;
  drift->xVal = 6;
  drift->yVal = 0;
  for (int i = 0; i < 100; ++i) scene.Step();
  EXPECT_NEAR(bg->LocalPosition().x, -90.0, 1e-3) << "still drifting after 100 frames";
  scene.Step();
  EXPECT_NEAR(bg->LocalPosition().x, -100, 1e-3) << "back at the start in frame 101";
  EXPECT_NEAR(bg->LocalPosition().y, 40, 1e-3);
}

TEST_F(EffectsTest, DriftWithoutAPositiveSpeedNeverReturns) {
  for (float speed : {0.f, -5.f}) {
    Node* start = Add("start", {0, 0});
    Node* end = Add("end", {10, 0});
    Node* bg = Add("bg", {5, 0});
    auto* drift = bg->AddComponent<BackgroundAnimation>();
    drift->startPos = start;
    drift->endPos = end;
    drift->xVal = speed;
    drift->yVal = 0;
    scene.RunFor(3.0);
    // At -5 the background goes from 5 to 5 - 15 = -10, past the start at 0, and is not put back.
    // At 0 it stays at 5.
    EXPECT_NEAR(bg->LocalPosition().x, 5 + speed * 3, 0.01) << speed;
  }
}

TEST_F(EffectsTest, FlipBookWithoutPicturesRestartsEveryFrame) {
  Node* n = Add("book");
  n->AddComponent<Image>();
  auto* book = n->AddComponent<ParaparaAnimation>();
  book->spriteImage = n->GetComponent<Image>();
  for (int i = 0; i < 5; ++i) scene.Step();
  // With nothing to show, the routine ends in the frame it starts, so five frames give five
  // starts. Compare the single start of a looping book in the next test.
  EXPECT_EQ(book->RoutineStarts(), 5);
  EXPECT_EQ(book->spriteImage->sprite, nullptr);
}

TEST_F(EffectsTest, FlipBookShowsItsPicturesInTurn) {
  Node* n = Add("book");
  auto* img = n->AddComponent<Image>();
  auto* book = n->AddComponent<ParaparaAnimation>();
  book->spriteImage = img;
  Sprite* a = scene.GetResources().LoadSprite("ui/btn_back");
  Sprite* b = scene.GetResources().LoadSprite("ui/btn_log");
  book->spriteTextures = {a, b};
  book->animationFrameSeconds = 0.5f;
  book->loop = true;
  scene.Step();
  EXPECT_EQ(img->sprite, a);
  scene.RunFor(0.5);
  EXPECT_EQ(img->sprite, b);
  scene.RunFor(0.5);
  EXPECT_EQ(img->sprite, a);
  // Going round from b to a happened inside one run of the routine: looping is not a restart.
  EXPECT_EQ(book->RoutineStarts(), 1);
  book->loop = false;
  // A pass is two pictures of 0.5 s. The second pass began just before loop was cleared, so 1.1 s
  // sees it end and leaves room for one new start, not two.
  scene.RunFor(1.1);
  EXPECT_EQ(book->RoutineStarts(), 2);  // ended after its pass, started again
}

TEST_F(EffectsTest, IconPulsesFromItsOwnScaleAndStopsWhenDisabled) {
  Node* n = Add("icon");
  // The node is off while the fields are filled in, so the motion that begins on activation
  // already sees their final values.
  n->SetActive(false);
  n->SetLocalScale({2, 2});
  auto* icon = n->AddComponent<IconAnimation>();
  icon->_addScale = 0.5f;
  icon->_motionTime = 1.f;
  icon->EaseType = Ease::Linear;
  n->SetActive(true);
  scene.Step();
  scene.RunFor(1.0);
  EXPECT_NEAR(n->localScale().x, 2.5f, 0.02f);
  n->SetActive(false);
  Vec2 s = n->localScale();
  scene.RunFor(0.5);
  EXPECT_EQ(n->localScale(), s);
  n->SetActive(true);
  // A pulse cut short must not become the base of the next one: the scale is (2, 2) again, not the
  // roughly 2.5 it had reached.
  EXPECT_EQ(n->localScale(), Vec2(2, 2));
}

TEST_F(EffectsTest, SpriteAnimationStepsByTheTweenedIndex) {
  Node* n = Add("anim");
  n->SetActive(false);
  n->AddComponent<Image>();
  auto* anim = n->AddComponent<SpriteAnimation>();
  for (const char* p : {"ui/btn_back", "ui/btn_log", "ui/btn_close"})
    anim->_answerCircleList.push_back(scene.GetResources().LoadSprite(p));
  anim->_motionTime = 1.f;
  anim->_motionCount = 1;
  n->SetActive(true);
  EXPECT_EQ(anim->ShownIndex(), 0);
  scene.RunFor(0.6);
  EXPECT_EQ(anim->ShownIndex(), 1);
  scene.RunFor(0.5);
  EXPECT_EQ(anim->ShownIndex(), 2);
  n->SetActive(false);
  EXPECT_EQ(anim->ShownIndex(), 0);
}

// A gradient image over a 200 x 100 rectangle, split in 4 along x.
class GradientTest : public EffectsTest {
 protected:
  // A fill f puts the cut at x = -100 + 200 * f, and the four undivided quads are 50 wide. Rebuild
  // comes after the fields are set, and a frame runs before a test reads the mesh.
  GradientImageFilled* Make(float fill) {
    Node* n = Add("gauge");
    n->SetSizeDelta({200, 100});
    n->AddComponent<Mesh>();
    auto* g = n->AddComponent<GradientImageFilled>();
    g->gradient.axis = 0;
    g->gradient.divisions = 4;
    g->gradient.colors = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    g->_fillAmount = fill;
    g->Rebuild();
    scene.Step();
    return g;
  }
};

TEST_F(GradientTest, FullFillIsUnchanged) {
  auto* g = Make(1.f);
  Mesh* m = g->GetComponent<Mesh>();
  // Four quads of two triangles, six vertices each. Stopping here on a wrong count also keeps the
  // loops below from passing on an empty mesh.
  ASSERT_EQ(m->vertices.size(), 24u);
  float xmin = 1e9, xmax = -1e9;
  for (auto& v : m->vertices) {
    xmin = std::min(xmin, v.position.x);
    xmax = std::max(xmax, v.position.x);
    EXPECT_NEAR(v.uv.x, (v.position.x + 100) / 200, 1e-5);  // not squeezed
  }
  EXPECT_FLOAT_EQ(xmin, -100);
  EXPECT_FLOAT_EQ(xmax, 100);
  // The gradient runs from red at the left to blue at the right.
  for (auto& v : m->vertices) EXPECT_NEAR(v.color.b, (v.position.x + 100) / 200, 1e-5);
}

TEST_F(GradientTest, EmptyFillPullsEveryVertexToTheMinimum) {
  auto* g = Make(0.f);
  for (auto& v : g->GetComponent<Mesh>()->vertices) {
    EXPECT_FLOAT_EQ(v.position.x, -100);
    EXPECT_NEAR(v.uv.x, 0, 1e-5);
  }
}

TEST_F(GradientTest, APartialFillCropsThePicture) {
  auto* g = Make(0.3f);  // cut at x = -40, inside the second quad (-50..0)
  for (auto& v : g->GetComponent<Mesh>()->vertices) {
    EXPECT_LE(v.position.x, -40 + 1e-4);
    // The texture coordinate stays tied to the position: at the cut, u is (-40 + 100) / 200 = 0.3.
    // A squeezed picture would have u = 1 there.
    EXPECT_NEAR(v.uv.x, (v.position.x + 100) / 200, 1e-5);
  }
  g->ActionGradientImage();
  // The action sets its own starting fill at once, replacing the 0.3, and ends at 0.75, where the
  // right edge is -100 + 150 = 50.
  EXPECT_FLOAT_EQ(g->_fillAmount, 0.25f);
  scene.RunFor(2.5);
  EXPECT_FLOAT_EQ(g->_fillAmount, 0.75f);
  float xmax = -1e9;
  for (auto& v : g->GetComponent<Mesh>()->vertices) xmax = std::max(xmax, v.position.x);
  EXPECT_NEAR(xmax, 50, 1e-4);
}

TEST_F(EffectsTest, ParticlesAreRemovedWhenTheyStop) {
  Node* mgrNode = Add("ParticleManager");
  auto* mgr = mgrNode->AddComponent<ParticleManager>();
  mgr->Initialize();
  ASSERT_TRUE(mgr->IsCached("clear"));
  ASSERT_TRUE(mgr->IsCached("StarFieldSimple"));
  LogCapture log;
  EXPECT_EQ(mgr->PlayParticle("nothing", 0, 0, 0, 1.f), nullptr);
  EXPECT_TRUE(log.Contains("not cached"));

  ParticleSystem* a = mgr->PlayParticle("clear", 0, 2, 10, 2.f);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetNode()->localScale(), Vec2(2, 2));
  EXPECT_NEAR(a->GetNode()->LocalPosition().y, 2 * ParticleManager::kWorldUnit, 1e-3);
  EXPECT_GT(a->AliveCount(), 0);
  ParticleSystem* b = mgr->PlayParticle("StarFieldSimple", 0, 2, -150, Color{1, 0, 0, 1});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(mgr->Playing().size(), 2u);
  // Taken while the instance is alive. After the clean-up it serves only as an address to compare
  // with, and must not be dereferenced.
  Node* aNode = a->GetNode();
  // Run until both have stopped; the clean-up removes them and destroys their objects.
  for (int i = 0; i < 60 * 10 && !mgr->Playing().empty(); ++i) {
    scene.Step();
    mgr->UpdateTask();
  }
  EXPECT_TRUE(mgr->Playing().empty());
  scene.Step();
  for (auto& ch : scene.Root()->Children()) EXPECT_NE(ch.get(), aNode);
}

TEST_F(EffectsTest, CleanUpLooksAtTheShiftedInstanceOnTheNextFrame) {
  Node* mgrNode = Add("ParticleManager");
  auto* mgr = mgrNode->AddComponent<ParticleManager>();
  mgr->Initialize();
  ParticleSystem* a = mgr->PlayParticle("clear", 0, 0, 0, 1.f);
  ParticleSystem* b = mgr->PlayParticle("clear", 0, 0, 0, 1.f);
  ASSERT_TRUE(a && b);
  scene.RunFor(10.0);  // both stopped (the task is not run by a manager here)
  ASSERT_FALSE(a->IsPlaying());
  ASSERT_FALSE(b->IsPlaying());
  // Both have stopped, yet one call removes only one: the removal shifts the other into the place
  // just looked at, so it waits for the next call.
  mgr->UpdateTask();
  EXPECT_EQ(mgr->Playing().size(), 1u);
  mgr->UpdateTask();
  EXPECT_EQ(mgr->Playing().size(), 0u);
}

TEST_F(EffectsTest, MaskFadeTimesAndCompletion) {
  Node* n = Add("cover");
  n->SetSizeDelta({750, 1334});
  n->AddComponent<Mesh>();
  auto* fade = n->AddComponent<MaskFade>();
  scene.Step();
  // The callbacks hold this by reference, so the running total tells which fades have completed.
  int done = 0;
  fade->FadeIn(1.5f, [&] { ++done; });
  scene.RunFor(0.75);
  EXPECT_NEAR(fade->Range(), 0.5f, 0.02f);
  // The tiny extra keeps rounding from leaving the run one frame short of 1.5 s.
  scene.RunFor(0.75 + 1e-6);
  EXPECT_EQ(done, 1);
  EXPECT_FLOAT_EQ(fade->Range(), 1.f);
  // Out from 0.5 takes half the time.
  fade->SetRange(0.5f);
  double t0 = scene.Time();
  fade->FadeOut(1.0f, [&] { ++done; });
  while (done < 2 && scene.Time() < t0 + 2) scene.Step();
  EXPECT_NEAR(scene.Time() - t0, 0.5, 0.02);
  // Already clear: completes at once.
  fade->FadeOut(1.5f, [&] { ++done; });
  // No frame runs between the call and this check, so the callback was called from inside FadeOut.
  EXPECT_EQ(done, 3);
}

TEST(MaskCover, EachStyleCoversFullyAtOneAndNothingAtZero) {
  Rect area{-375, -667, 750, 1334};
  for (auto style : {MaskFade::Style::Chequer, MaskFade::Style::Diamond, MaskFade::Style::Eyes}) {
    SCOPED_TRACE(static_cast<int>(style));
    // One mesh serves all three builds. Finding it empty at range 0, straight after a full cover,
    // shows that BuildCover drops the earlier vertices.
    Mesh m;
    MaskFade::BuildCover(m, style, area, 1.f, 10, 18, {1, 1, 1, 1});
    EXPECT_GT(MaskFade::CoveredFraction(m, area), 0.999f);
    MaskFade::BuildCover(m, style, area, 0.f, 10, 18, {1, 1, 1, 1});
    EXPECT_TRUE(m.vertices.empty());
    MaskFade::BuildCover(m, style, area, 0.5f, 10, 18, {1, 1, 1, 1});
    float half = MaskFade::CoveredFraction(m, area);
    // The bounds are loose because range 0.5 need not cover half the area: the share depends on
    // the shape of each style.
    EXPECT_GT(half, 0.05f);
    EXPECT_LT(half, 0.95f);
  }
}

}  // namespace
}  // namespace nz::test
