// The yes/no dialog of a desktop: drawn in the game, in Japanese, answered by a tap or a key.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/input.h"
#include "platform/sdl/services.h"
#include "test_screen.h"

namespace nz::sdl {
namespace {

// Drives the desktop dialog end to end on a rendered screen: a question goes in through the
// services, frames are run, and the test reads back pixels, nodes and the answer. The fixture
// fills the screen with a white button underneath, so a tap that leaked through the dialog would
// be counted. The callback both counts answers and keeps the latest, which lets a test tell a
// right answer from one delivered twice. A question needs a frame before its dialog is looked up,
// and an answer needs one before it is checked.
class YesNo : public ::testing::Test {
 protected:
  void SetUp() override {
    // A white story screen with a button of its own, where the dialog's buttons will lie.
    Node* bg = screen.scene->Root()->CreateChild("bg");
    bg->SetSizeDelta({750, 1334});
    bg->AddComponent<Image>()->color = {1, 1, 1, 1};
    Node* under = bg->CreateChild("under");
    under->SetSizeDelta({750, 1334});
    under->AddComponent<Image>()->color = {1, 1, 1, 1};
    under->AddComponent<Button>()->AddListener([this] { ++pressedUnder; });
    screen.scene->Services().services = &services;
  }
  // The services are declared after the screen and so are destroyed first; clearing the pointer
  // keeps the scene from holding a dead object while it is torn down.
  void TearDown() override { screen.scene->Services().services = nullptr; }
  void Ask(bool withClose) {
    DialogRequest req;
    req.title = "動画で答えを見る";
    req.message = "動画を最後まで見ると、答えがわかります。見ますか？";
    req.yes = "見る";
    req.no = "見ない";
    // Left unset, the request yields a dialog with no panel/btn_close, which the tests use to tell
    // two questions apart.
    if (withClose) req.close = "あとで";
    services.ShowDialog(req, [this](DialogAnswer a) {
      ++answers;
      answer = a;
    });
  }
  // Needs a dialog on the screen. Press and release are both queued before the single frame, so
  // the answer has arrived when this returns. A failed ASSERT leaves only this helper, not the
  // calling test.
  void Tap(const char* path) {
    Node* n = services.DialogOnScreen()->Find(path);
    ASSERT_TRUE(n) << path;
    Vec2 at = Input::NodeCenterOnScreen(n);
    screen.scene->GetInput().PointerDown(0, at);
    screen.scene->GetInput().PointerUp(0, at);
    screen.Frame();
  }

  TestScreen screen{std::string(NZ_SOURCE_DIR) + "/assets", false};
  DesktopServices services{*screen.scene};
  int answers = 0, pressedUnder = 0;
  // Starts as a value that is also a real answer, so it means something only together with the
  // count.
  DialogAnswer answer = DialogAnswer::Close;
};

// Pixels of a text's colour inside a node's rectangle (canvas-sized frame, y down).
int Ink(const std::vector<uint32_t>& px, Node* n, uint32_t rgb) {
  Vec2 c = Input::NodeCenterOnScreen(n);
  Vec2 size = n->Size();
  int count = 0;
  // Node centres are measured upwards and pixel rows downwards, hence the flip: a node centred at
  // y = 1000 and 100 high covers rows 284 to 383. Nothing is clamped, so the node must lie inside
  // the 750 x 1334 frame.
  for (int y = int(1334 - c.y - size.y / 2); y < int(1334 - c.y + size.y / 2); ++y)
    for (int x = int(c.x - size.x / 2); x < int(c.x + size.x / 2); ++x) {
      uint32_t p = px[size_t(y) * 750 + x] & 0xFFFFFF;
      int dr = int(p >> 16) - int(rgb >> 16), dg = int((p >> 8) & 255) - int((rgb >> 8) & 255),
          db = int(p & 255) - int(rgb & 255);
      // Squared distance in RGB, which lets in slightly blended edge pixels: 20 off in all three
      // channels gives 1200 and counts, 30 off in two gives 1800 and does not.
      count += dr * dr + dg * dg + db * db < 40 * 40;
    }
  return count;
}

TEST_F(YesNo, IsDrawnInTheGameInJapaneseAndATapAnswersItAlone) {
  Ask(false);
  auto px = screen.Frame();
  Node* dialog = services.DialogOnScreen();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->Name(), "YesNoDialog");
  EXPECT_EQ(dialog->Find("panel/title")->GetComponent<Text>()->text, "動画で答えを見る");
  EXPECT_EQ(dialog->Find("panel/btn_yes/label")->GetComponent<Text>()->text, "見る");
  // Its title in the frame's red, its message in dark ink, its labels in white on the buttons.
  EXPECT_GT(Ink(px, dialog->Find("panel/title"), 0x7A1E30), 300);
  EXPECT_GT(Ink(px, dialog->Find("panel/message"), 0x3A2E2A), 800);
  EXPECT_GT(Ink(px, dialog->Find("panel/btn_no"), 0xFFFFFF), 200);
  // The story behind is dimmed.
  EXPECT_LT(px[size_t(40) * 750 + 40] & 0xFF, 0x80u);
  // The surface borrows the pixels without copying them, so px has to outlive it.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), 750, 1334, 32, 750 * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  IMG_SavePNG(s, (std::string(NZ_BINARY_DIR) + "/yes_no_dialog.png").c_str());
  SDL_FreeSurface(s);
  EXPECT_EQ(answers, 0);
  Tap("panel/btn_no");
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer, DialogAnswer::No);
  EXPECT_EQ(pressedUnder, 0);  // the tap went to the dialog only
  screen.Frame();
  EXPECT_FALSE(services.DialogOnScreen());
  EXPECT_EQ(screen.scene->Find("YesNoDialog"), nullptr);
  auto ev = screen.scene->GetTrace().Events("native_dialog");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["answer"], "no");
  EXPECT_EQ(ev[0]["title"], "動画で答えを見る");
}

TEST_F(YesNo, KeysAnswerItAndGoNoFurther) {
  struct Case {
    Key key;
    bool withClose;
    DialogAnswer answer;
  };
  const Case cases[] = {{Key::Enter, false, DialogAnswer::Yes},
                        {Key::Space, false, DialogAnswer::Yes},
                        {Key::Escape, false, DialogAnswer::No},
                        {Key::Escape, true, DialogAnswer::Close}};
  int n = 0;
  for (const Case& c : cases) {
    Ask(c.withClose);
    screen.Frame();
    ASSERT_TRUE(services.DialogOnScreen());
    EXPECT_EQ(services.DialogOnScreen()->Find("panel/btn_close") != nullptr, c.withClose);
    screen.scene->GetInput().KeyDown(c.key);
    // Update is run by itself so that KeyPressed is read straight after it, before another frame
    // goes by.
    screen.scene->Update(1.0 / 60);
    EXPECT_FALSE(screen.scene->GetInput().KeyPressed(c.key));  // the screen under never sees it
    screen.scene->GetInput().KeyUp(c.key);
    screen.Frame();
    // The fixture lives through all the cases, so the count climbs by exactly one per key.
    EXPECT_EQ(answers, ++n);
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(services.DialogOnScreen());
  }
}

TEST_F(YesNo, ASecondQuestionWaitsForTheFirstAnswer) {
  Ask(false);
  Ask(true);
  screen.Frame();
  EXPECT_FALSE(services.DialogOnScreen()->Find("panel/btn_close"));
  Tap("panel/btn_yes");
  // The first answer came in the tap's own frame; this one puts up the waiting question.
  screen.Frame();
  ASSERT_TRUE(services.DialogOnScreen());
  EXPECT_TRUE(services.DialogOnScreen()->Find("panel/btn_close"));
  Tap("panel/btn_close");
  EXPECT_EQ(answers, 2);
  EXPECT_EQ(answer, DialogAnswer::Close);
}

}  // namespace
}  // namespace nz::sdl
