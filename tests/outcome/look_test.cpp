// How the result screens and their pictures look, as rules over the layout and the picture
// files: each screen's cards and buttons sit between the header and the rectangle ad, which its
// frame holds whole; the miss screen's button stays clear of its trap (it works while the trap is
// up); nothing bright stands behind the logo of the chapter's end cards; the oven's timer is green
// in every picture of the kitchen.
#include "../common/look.h"

#include "../ads/ads_fixture.h"
#include "ui/dialog.h"

namespace nz::test {
namespace {

constexpr float kTop = kCanvasHeight / 2, kBottom = -kCanvasHeight / 2;
constexpr float kRight = kCanvasWidth / 2;
using sdk::kRectangleH;
using sdk::kRectangleW;

::testing::AssertionResult Inside(const char* what, const Rect& r, const Rect& box) {
  constexpr float e = 0.5f;
  if (r.XMin() >= box.XMin() - e && r.XMax() <= box.XMax() + e && r.YMin() >= box.YMin() - e &&
      r.YMax() <= box.YMax() + e)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << " spans x " << r.XMin() << ".." << r.XMax() << ", y " << r.YMin() << ".."
         << r.YMax() << ", outside x " << box.XMin() << ".." << box.XMax() << ", y " << box.YMin()
         << ".." << box.YMax();
}

bool Overlap(const Rect& a, const Rect& b) {
  Rect i = a.Intersect(b);
  return i.w > 0.5f && i.h > 0.5f;
}

using OutcomeLook = AdsTest;

TEST_F(OutcomeLook, CardsAndButtonsBetweenTheHeaderAndTheAdWhichItsFrameHoldsWhole) {
  // Where the networks put a screen's rectangle (bottom centre) and a trap's (centre).
  const Rect rectangle{-kRectangleW / 2, kBottom, kRectangleW, kRectangleH};
  const Rect trap{-kRectangleW / 2, -kRectangleH / 2, kRectangleW, kRectangleH};
  // The header's bar, when it is down, covers the canvas from here up.
  Node* header = Find("Header");
  ASSERT_NE(header, nullptr);
  const float headerBottom = UIManager::kHeaderShownY - header->Size().y / 2;
  struct Case {
    const char* screen;
    std::vector<const char*> parts;  // cards, texts and buttons the player reads or presses
  } cases[] = {
      {"ClearLayer", {"card", "card/title", "card/message", "btn_next"}},
      {"MissLayer", {"card", "card/title", "card/message", "picture", "btn_next"}},
      {"RetryLayer", {"card", "card/title", "card/message", "btn_retry", "btn_answer"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    const std::string root = std::string("Layers/") + c.screen + "/";
    Node* frame = Find(root + "AD");
    ASSERT_NE(frame, nullptr);
    const Rect ad = frame->CanvasRect();
    EXPECT_TRUE(Inside("the ad frame", ad, {-kRight, kBottom, kCanvasWidth, kCanvasHeight}));
    EXPECT_TRUE(Inside("the rectangle ad", rectangle, ad));
    const Rect between{-kRight, ad.YMax(), kCanvasWidth, headerBottom - ad.YMax()};
    for (const char* part : c.parts) {
      SCOPED_TRACE(part);
      Node* n = Find(root + part);
      ASSERT_NE(n, nullptr);
      EXPECT_TRUE(Inside(part, n->CanvasRect(), between));
    }
  }
  // The miss screen's next button works while its trap is up: the trap must not lie over it.
  EXPECT_FALSE(Overlap(Find("Layers/MissLayer/btn_next")->CanvasRect(), trap));
}

// The title's big moon hangs where the end cards put their logo: a card has a night without it.
TEST_F(OutcomeLook, NothingBrightBehindTheLogoOfTheChaptersEndCards) {
  for (const char* screen : {"GoodClearLayer", "BadEndLayer"}) {
    SCOPED_TRACE(screen);
    const std::string root = std::string("Layers/") + screen + "/";
    Node* panel = Find(root + "panel");
    Node* logo = Find(root + "logo");
    ASSERT_TRUE(panel && logo);
    auto* img = panel->GetComponent<Image>();
    ASSERT_TRUE(img && img->sprite);
    Picture bg = LoadPicture(img->sprite->path);
    ASSERT_EQ(bg.w, 750);
    ASSERT_EQ(bg.h, 1334);
    // The panel fills the canvas: a canvas point is a pixel of the picture.
    const Rect r = logo->CanvasRect();
    int brightest = 0;
    for (int y = static_cast<int>(kTop - r.YMax()); y < static_cast<int>(kTop - r.YMin()); ++y)
      for (int x = static_cast<int>(r.XMin() + kRight); x < static_cast<int>(r.XMax() + kRight);
           ++x)
        brightest = std::max(brightest, Picture::Luma(bg.At(x, y)));
    EXPECT_LT(brightest, 200) << img->sprite->path << " has something bright behind the logo";
  }
}

// The oven's display reads 8:35 in green: in the story's kitchen, the puzzle and its answer alike.
TEST(OvenDisplay, GreenInEveryPictureOfTheKitchen) {
  for (const char* picture :
       {"illust/stage/bg_kitchen", "illust/stage/puzzle_cups", "illust/answer/answer_cups"}) {
    SCOPED_TRACE(picture);
    Picture p = LoadPicture(picture);
    ASSERT_GE(p.w, 674);
    int green = 0;
    for (int y = 320; y < 340; ++y)
      for (int x = 626; x < 674; ++x) {
        uint32_t c = p.At(x, y);
        int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        if (g - std::max(r, b) > 60) ++green;
      }
    EXPECT_GE(green, 60) << "green pixels of the digits";
  }
}

}  // namespace
}  // namespace nz::test
