// Dialogs: opening with and without dimming, closing, two at once, and a screen that must come
// back undimmed and tappable when the last dialog has gone.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "ui/click.h"
#include "ui_fixture.h"

namespace nz::test {
namespace {

float DialogY(GameScene& g, const std::string& name) {
  return g.Find("Dialogs/" + name)->LocalPosition().y;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g.Start());
    g.Frames(65);  // past the splash screen and the dialogs' creation fades
    ui = &g.UI();
    over = ui->OverFade;
    fade = ui->_dialogFade;
    ASSERT_NE(over, nullptr);
    ASSERT_NE(fade, nullptr);
  }
  GameScene g;
  UIManager* ui = nullptr;
  Image* over = nullptr;
  Image* fade = nullptr;
};

TEST_F(Dialogs, AllDialogsStartClosedOffScreenAndInactive) {
  for (auto& [name, node] : ui->_dialogsDictionary) {
    EXPECT_FALSE(node->ActiveSelf()) << name;
    EXPECT_FLOAT_EQ(node->LocalPosition().y, UIManager::kDialogClosedY) << name;
  }
  EXPECT_EQ(ui->_dialogsDictionary.size(), 19u);
  EXPECT_FALSE(over->Enabled());
  EXPECT_FALSE(fade->GetNode()->ActiveSelf());
  EXPECT_TRUE(g.S().GetTrace().Events("dialog_hide").empty());  // creation is no closing
}

TEST_F(Dialogs, ShowDialogSlidesInOverDialogDispTimeAndDimsBehind) {
  ui->DialogDispTime = 0.5f;
  ui->ShowDialog("ConfigDialog");
  Node* d = g.Find("Dialogs/ConfigDialog");
  EXPECT_TRUE(d->ActiveSelf());
  EXPECT_TRUE(over->Enabled());
  EXPECT_TRUE(fade->GetNode()->ActiveSelf());
  g.Frames(18);  // 0.3 s: OverFade has arrived, the dialog and _dialogFade are on their way
  EXPECT_NEAR(over->Alpha(), 0.8f, 1e-5);
  EXPECT_LT(fade->Alpha(), 0.8f);
  EXPECT_GT(fade->Alpha(), 0.f);
  EXPECT_LT(DialogY(g, "ConfigDialog"), 0.f);
  EXPECT_GT(DialogY(g, "ConfigDialog"), UIManager::kDialogClosedY);
  g.Frames(12);  // 0.5 s
  EXPECT_FLOAT_EQ(DialogY(g, "ConfigDialog"), 0.f);
  EXPECT_NEAR(fade->Alpha(), 0.8f, 1e-5);
  auto ev = g.S().GetTrace().Events("dialog_show");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["name"], "ConfigDialog");
  EXPECT_EQ(ev[0]["dim"], true);
  EXPECT_TRUE(ui->IsDialogOpen("ConfigDialog"));
}

TEST_F(Dialogs, NoAniDialogSlidesInWithoutDimming) {
  ui->DialogDispTime = 0.1f;
  ui->ShowNoAniDialog("OffLineDialog");
  g.Frames(5);
  EXPECT_LT(DialogY(g, "OffLineDialog"), 0.f);
  g.Frames(1);  // 0.1 s
  EXPECT_FLOAT_EQ(DialogY(g, "OffLineDialog"), 0.f);
  for (int i = 0; i < 40; ++i) {
    g.S().Step();
    EXPECT_FLOAT_EQ(over->Alpha(), 0.f);
    EXPECT_FLOAT_EQ(fade->Alpha(), 0.f);
  }
  auto ev = g.S().GetTrace().Events("dialog_show");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["dim"], false);
}

TEST_F(Dialogs, HideSlidesOffAndFadesTheDimmerOutThenSwitchesItOff) {
  ui->DialogDispTime = 0.5f;
  ui->ShowDialog("HelpDialog");
  g.Frames(30);
  ui->HideDialog("HelpDialog");
  g.Frames(15);
  EXPECT_GT(fade->Alpha(), 0.f);
  EXPECT_TRUE(fade->GetNode()->ActiveSelf());
  g.Frames(15);  // 0.5 s
  EXPECT_FLOAT_EQ(DialogY(g, "HelpDialog"), UIManager::kDialogClosedY);
  EXPECT_TRUE(g.Find("Dialogs/HelpDialog")->ActiveSelf());  // stays active, off-screen
  EXPECT_FALSE(fade->GetNode()->ActiveSelf());
  // The last dialog gone: OverFade too, although no close handler faded it.
  EXPECT_FLOAT_EQ(over->Alpha(), 0.f);
  EXPECT_FALSE(over->Enabled());
  auto ev = g.S().GetTrace().Events("dialog_hide");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0]["name"], "HelpDialog");
}

// What an opening started ends when the dialog closes, or when it is opened again before then.
TEST_F(Dialogs, ClosingOrReopeningEndsWhatTheOpeningStarted) {
  std::vector<std::string> log;
  DialogBase* help = ui->GetDialog("HelpDialog");
  ASSERT_NE(help, nullptr);
  auto open = [&](const std::string& what) {
    ui->ShowDialog("HelpDialog");
    help->Entry().Invoke("Due", 0.5f, [&log, what] { log.push_back(what); });
  };
  open("closed");
  g.Frames(20);
  ui->HideDialog("HelpDialog");
  g.Frames(40);
  EXPECT_TRUE(log.empty());
  open("reopened");
  g.Frames(20);
  open("kept");
  g.Frames(29);
  EXPECT_TRUE(log.empty());
  g.Frames(1);  // 0.5 s after the last opening
  EXPECT_EQ(log, std::vector<std::string>{"kept"});
}

TEST_F(Dialogs, TwoOpenOneClosedKeepsTheOtherDimmedByOverFadeUntilItCloses) {
  ui->DialogDispTime = 0.5f;
  ui->ShowDialog("ConfigDialog");
  g.Frames(30);
  ui->ShowDialog("HelpDialog");
  g.Frames(30);
  ui->HideDialog("HelpDialog");
  g.Frames(31);
  EXPECT_FLOAT_EQ(DialogY(g, "ConfigDialog"), 0.f);  // still open
  EXPECT_FALSE(fade->GetNode()->ActiveSelf());       // _dialogFade gone all the same
  EXPECT_NEAR(over->Alpha(), 0.8f, 1e-5);            // the open one stays dimmed
  EXPECT_TRUE(over->Enabled());
  ui->HideDialog("ConfigDialog");
  g.Frames(18);
  EXPECT_FALSE(over->Enabled());
  EXPECT_EQ(ui->OpenDialogCount(), 0u);
}

TEST_F(Dialogs, ClosingAndOpeningInOneFrameKeepsTheNewDialogDimmed) {
  // The cushion dialog closes itself and the question follows at once.
  ui->DialogDispTime = 0.5f;
  ui->ShowDialog("HintDialog");
  g.Frames(30);
  ui->HideDialog("HintDialog");
  ui->ShowDialog("QandADialog");
  g.Frames(60);
  EXPECT_TRUE(fade->GetNode()->ActiveSelf());
  EXPECT_NEAR(fade->Alpha(), 0.8f, 1e-5);
  EXPECT_TRUE(over->Enabled());
  EXPECT_NEAR(over->Alpha(), 0.8f, 1e-5);
}

TEST_F(Dialogs, UnknownNamesAreLoggedAndStartNoDimming) {
  LogCapture log;
  ui->ShowDialog("ListDialog");
  g.Frames(40);
  EXPECT_TRUE(log.Contains("ListDialog"));
  EXPECT_FALSE(over->Enabled());
  EXPECT_FALSE(fade->GetNode()->ActiveSelf());
  EXPECT_TRUE(g.S().GetTrace().Events("dialog_show").empty());
  EXPECT_EQ(ui->GetDialog("ListDialog"), nullptr);
  // Closing an unknown name only runs the dimmer's fade-out.
  ui->HideDialog("ListDialog");
  g.Frames(31);
  EXPECT_FALSE(fade->GetNode()->ActiveSelf());
}

TEST_F(Dialogs, HeaderSettingsButtonOpensConfigWithAHalfSecondSlide) {
  g.Layers().ChangeLayer("ConfirmLayer", true);
  g.Frames(20);
  ui->DialogDispTime = 0.01f;
  g.Tap(g.Find("Header/btn_config"));  // the click lands in the second of the two frames
  EXPECT_FLOAT_EQ(ui->DialogDispTime, 0.5f);
  EXPECT_TRUE(ui->IsDialogOpen("ConfigDialog"));
  g.Frames(28);
  EXPECT_LT(DialogY(g, "ConfigDialog"), 0.f);
  g.Frames(2);
  EXPECT_FLOAT_EQ(DialogY(g, "ConfigDialog"), 0.f);
}

// What the player can tap on the screen behind, with and without a dialog over it.
TEST_F(Dialogs, TheScreenTakesTapsAgainWhenItsLastDialogHasClosed) {
  g.Layers().SetLayer("ResultLayer");
  Node* layer = g.Find("Layers/ResultLayer");
  Node* btn = layer->CreateChild("btn_test");
  btn->SetSizeDelta({200, 100});
  btn->SetAnchoredPosition({0, -450});
  btn->AddComponent<Image>();
  int taps = 0;
  btn->AddComponent<CustomClickEvent>()->RegisterCallback(
      CustomClickEvent::CallbackType::PointerClick, [&] { ++taps; },
      CustomClickEvent::Animation::Default);
  g.Tap(btn);
  ASSERT_EQ(taps, 1);

  ui->DialogDispTime = 0.5f;
  ui->ShowDialog("HintDialog");
  g.Frames(30);
  g.Tap(btn);
  EXPECT_EQ(taps, 1);  // the open dialog keeps it

  // A dialog whose close handler leaves OverFade alone (the question, cushion and backlog do).
  ui->HideDialog("HintDialog");
  g.Frames(40);
  g.Tap(btn);
  EXPECT_EQ(taps, 2);
  EXPECT_FALSE(over->Enabled());
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

// A dialog whose screen is not written yet must still let the player out.
TEST_F(Dialogs, ClosingTheSettingsLeavesNoDimmer) {
  g.Layers().SetLayer("ResultLayer");
  ui->ShowDialog("ConfigDialog");
  g.Frames(40);
  ASSERT_TRUE(ui->IsDialogOpen("ConfigDialog"));
  Vec2 close = Input::NodeCenterOnScreen(g.Find("Dialogs/ConfigDialog/bg/btn_close"));
  g.S().GetInput().PointerDown(0, close);
  g.S().GetInput().PointerUp(0, close);
  g.Frames(60);
  EXPECT_FALSE(ui->IsDialogOpen("ConfigDialog"));
  EXPECT_FALSE(over->Enabled());
}

}  // namespace
}  // namespace nz::test
