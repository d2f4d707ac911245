// Fair touch targets on the puzzle screen: a small answer region takes a fingertip's worth of
// taps on screen at any zoom, a large one exactly its own; the margin stays on the picture.
#include <cmath>

#include "content/content_reader.h"
#include "content/touch_target.h"
#include "puzzle_fixture.h"

namespace nz::test {
namespace {

// Whether a tap counted as the answer: the marker shows at once only for a hit.
bool HitAnswer(GameHarness& g, PlayLayer* play, Vec2 screen) {
  g.Tap(screen);
  return play->MarkerVisible();
}

TEST_F(PuzzleTest, SmallRegionsTakeAFingertipAtEveryZoom) {
  // The picture is 750 x 935 pixels shown 750 canvas units wide: one pixel is one unit at
  // zoom 1. Offsets are canvas units on screen from the region's centre as shown.
  struct Case {
    int x, y, w, h;
    float zoom;
    Vec2 offset;
    bool hit;
  } cases[] = {
      // 20 pixels across: a fingertip of 88 on screen at every zoom, 44 either side.
      {375, 467, 20, 20, 1.f, {0, 0}, true},
      {375, 467, 20, 20, 1.f, {9, 0}, true},
      {375, 467, 20, 20, 1.f, {43, 0}, true},
      {375, 467, 20, 20, 1.f, {-43, 43}, true},
      {375, 467, 20, 20, 1.f, {45, 0}, false},
      {375, 467, 20, 20, 1.f, {0, -45}, false},
      {375, 467, 20, 20, 2.f, {43, 0}, true},
      {375, 467, 20, 20, 2.f, {45, 0}, false},
      {375, 467, 20, 20, 4.f, {0, 43}, true},
      {375, 467, 20, 20, 4.f, {0, 45}, false},
      // Only the short side grows: 200 x 20 keeps its 100 either side across.
      {375, 467, 200, 20, 1.f, {99, 43}, true},
      {375, 467, 200, 20, 1.f, {101, 0}, false},
      // A fingertip already: nothing added.
      {375, 467, 100, 100, 1.f, {49, 0}, true},
      {375, 467, 100, 100, 1.f, {51, 0}, false},
      // 60 pixels is 120 on screen at zoom 2: its own edge, 60 either side, judges.
      {375, 467, 60, 60, 2.f, {59, 0}, true},
      {375, 467, 60, 60, 2.f, {61, 0}, false},
      {375, 467, 60, 60, 1.f, {43, 0}, true},
      // By the picture's right edge (730..750) the fingertip reaches inward instead: 662..750.
      {740, 467, 20, 20, 1.f, {-75, 0}, true},
      {740, 467, 20, 20, 1.f, {-80, 0}, false},
      // By its top edge (0..20 down from the top), likewise: 0..88 down.
      {375, 10, 20, 20, 1.f, {0, -75}, true},
      {375, 10, 20, 20, 1.f, {0, -80}, false},
  };
  for (const Case& c : cases) {
    UseTalk(kFootprint, Region(c.x, c.y, c.w, c.h));
    Enter(kFootprint);
    Run(PlayLayer::kShakeTime + kFrame);  // the last miss's shake is over
    if (c.zoom != 1.f) pinch->ZoomAbout({0, 0}, c.zoom);
    Step();
    ASSERT_FLOAT_EQ(pinch->scale, c.zoom);
    Vec2 centre = play->IllustrationPixelsToScreen(
        {static_cast<float>(c.x), static_cast<float>(c.y)});
    EXPECT_EQ(HitAnswer(*this, play, centre + c.offset), c.hit)
        << c.w << "x" << c.h << " at (" << c.x << ", " << c.y << ") zoom " << c.zoom
        << " offset (" << c.offset.x << ", " << c.offset.y << ")";
  }
}

TEST_F(PuzzleTest, ATapOnTheFingertipMarginClearsOnTheClock) {
  // The fixture's region is 100 x 80: 80 is short of a fingertip, so 44 below its centre still
  // finds it, and the clear screen comes 4.8 s after the tap like any other hit.
  Enter(kFootprint);
  double tapped = Tap(PixelOnScreen(kRegionX, kRegionY + 43));
  EXPECT_TRUE(MarkerShown());
  Run(PlayLayer::kOutcomeTime + 2 * kFrame);
  EXPECT_NEAR(LayerTime("ClearLayer") - tapped, PlayLayer::kOutcomeTime, kFrame + 1e-6);
  EXPECT_LT(LayerTime("MissLayer"), 0);
}

TEST(TouchTargetArithmetic, GrowsAboutTheCentreAndStaysOnThePicture) {
  const Rect pic{0, 0, 750, 935};
  struct Case {
    Rect region;
    Rect picture;
    Vec2 scale;
    Rect want;
  } cases[] = {
      {{100, 100, 20, 20}, pic, {1, 1}, {66, 66, 88, 88}},
      {{100, 100, 20, 20}, pic, {2, 2}, {88, 88, 44, 44}},
      {{100, 100, 20, 20}, pic, {0.5f, 0.5f}, {22, 22, 176, 176}},
      {{100, 100, 88, 20}, pic, {1, 1}, {100, 66, 88, 88}},
      {{100, 100, 200, 300}, pic, {1, 1}, {100, 100, 200, 300}},
      // Against the edges: slid inward, never off.
      {{0, 925, 10, 10}, pic, {1, 1}, {0, 847, 88, 88}},
      // A picture narrower than a fingertip: the whole picture.
      {{10, 10, 10, 10}, {0, 0, 40, 935}, {1, 1}, {0, 0, 40, 88}},
      // Written partly off the picture: what was written still counts.
      {{-20, 100, 30, 20}, pic, {1, 1}, {-20, 66, 108, 88}},
      // No area, or no usable scale: as written.
      {{100, 100, 0, 20}, pic, {1, 1}, {100, 100, 0, 20}},
      {{100, 100, 20, 20}, pic, {0, 0}, {100, 100, 20, 20}},
      {{100, 100, 20, 20}, pic, {NAN, INFINITY}, {100, 100, 20, 20}},
  };
  for (const Case& c : cases) {
    Rect got = TouchTarget(c.region, c.picture, c.scale);
    EXPECT_EQ(got, c.want) << c.region.x << "," << c.region.y << " " << c.region.w << "x"
                           << c.region.h << " scale " << c.scale.x << " -> " << got.x << ","
                           << got.y << " " << got.w << "x" << got.h;
  }
}

// The sample story's crescent-book puzzle, on the real game scene.
class SampleBooksTest : public ::testing::Test, public GameHarness {
 protected:
  void SetUp() override {
    auto text = ReadFile(SourceDir() + "/content/nazotoki.json");
    ASSERT_TRUE(text.has_value());
    UseContentText(*text);
    scene->Services().adFill = 0;
    ASSERT_TRUE(LoadScene(PuzzleScene(nlohmann::json::object())));
    ASSERT_TRUE(WaitForContent([] { return RemoteDataManager::IsDone(); }));
    Run(1.2);
    play = dynamic_cast<PlayLayer*>(LayerManager::Instance()->GetLayer("PlayLayer"));
    ASSERT_NE(play, nullptr);
  }
  void TearDown() override { ShutDown(); }
  void Run(double s) { RunFor(s); }
  // The puzzle whose picture is the bookshelf.
  bool EnterBooks() {
    const auto& chapters = RemoteDataManager::GetData();
    for (size_t c = 0; c < chapters.size(); ++c)
      for (size_t s = 0; s < chapters[c].Sections.size(); ++s)
        for (size_t t = 0; t < chapters[c].Sections[s].Talks.size(); ++t) {
          const Talk& k = chapters[c].Sections[s].Talks[t];
          if (k.Type != "etoki" || !k.Illust || *k.Illust != "puzzle_books.png") continue;
          StoryPlace& at = scene->Record<StoryPlace>();
          at.SelectedChapter = static_cast<int>(c);
          at.CurrentSection = static_cast<int>(s);
          at.CurrentTalk = static_cast<int>(t);
          LayerManager::Instance()->PreInitialize("PlayLayer");
          LayerManager::Instance()->SetLayer("PlayLayer");
          Step();
          Step();
          scene->Record<PlayGate>().isPlaying = true;
          return true;
        }
    return false;
  }
  PlayLayer* play = nullptr;
};

TEST_F(SampleBooksTest, TheCrescentBookTakesATap40UnitsOffItsCentreAtZoomOneAndTwo) {
  const Vec2 offsets[] = {{40, 0}, {-40, 0}, {0, 40}, {0, -40}, {40, 40}, {-40, -40}};
  for (float zoom : {1.f, 2.f}) {
    for (Vec2 off : offsets) {
      ASSERT_TRUE(EnterBooks()) << "no bookshelf puzzle in the sample";
      const Talk& k = play->CurrentTalkData();
      play->Zoom()->ZoomAbout({0, 0}, zoom);
      Step();
      Vec2 centre = play->IllustrationPixelsToScreen(
          {static_cast<float>(k.AnswerX), static_cast<float>(k.AnswerY)});
      EXPECT_TRUE(HitAnswer(*this, play, centre + off))
          << "zoom " << zoom << " offset (" << off.x << ", " << off.y << ")";
      // The answer is then played out, so the next entry starts clean.
      Run(PlayLayer::kOutcomeTime + 2 * kFrame);
      EXPECT_EQ(LayerManager::Instance()->LayerNanme(), "ClearLayer");
    }
  }
}

}  // namespace
}  // namespace nz::test
