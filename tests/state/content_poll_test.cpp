// The start-up poll of the content: LoadDone as soon as the content is there at a poll, the
// offline notice after eleven polls without it, and the notice's close starting a new series.
#include <gtest/gtest.h>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "services/notice_dialogs.h"
#include "state/game_manager.h"
#include "engine/ui.h"
#include "state_fixture.h"
#include "ui/dialog.h"

namespace nz::test {
namespace {

// Runs frames until pred holds or the game time reaches limit; the time it first held, or -1.
template <class Pred>
double RunUntil(Scene& scene, double limit, Pred pred) {
  while (scene.Time() < limit) {
    scene.Step();
    if (pred()) return scene.Time();
  }
  return -1;
}

TEST(ContentPoll, ContentArrivingAfterThreeSecondsIsReadAtTheFourthPoll) {
  TempDir dir;
  GatedServer server(SmallContent());
  StateScene st(dir.Path(), server.Url());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  GameManager* gm = GameManager::Instance();
  ASSERT_NE(gm, nullptr);
  ASSERT_TRUE(server.WaitRequests(1));

  // The server holds its reply until the game has run 3 s.
  double opened = RunUntil(st.S(), 2.9, [] { return false; });
  EXPECT_EQ(opened, -1);
  EXPECT_FALSE(Record<PlayGate>(*gm).LoadDone);
  EXPECT_EQ(gm->RemotePollCount(), 3);  // the polls at about 0, 1 and 2 s found nothing
  server.Open();
  st.http->WaitAll();

  double doneAt = RunUntil(st.S(), 14.0, [gm] { return Record<PlayGate>(*gm).LoadDone; });
  EXPECT_NEAR(doneAt, 3.0, 0.05);
  st.S().RunFor(12.0);  // past the time the notice would have come
  EXPECT_TRUE(st.S().GetTrace().Events("dialog_show").empty());
  EXPECT_FALSE(UIManager::Instance()->IsDialogOpen("OffLineDialog"));
  EXPECT_EQ(log.Count("セーブデータを読み込み"), 1u);
  // The ad set-up of the weights above 0: slot 1 (normal) and AdGeneration (trap), test mode.
  EXPECT_EQ(log.Count("### Admob Setup Rectangle 1st GameManager"), 1u);
  EXPECT_EQ(log.Count("### Admob Setup Rectangle 2nd GameManager"), 0u);
  EXPECT_EQ(log.Count("### Admob Setup Rectangle 3rd GameManager"), 0u);
  EXPECT_EQ(log.Count("### ADG Setup Rectangle GameManager"), 1u);
  EXPECT_TRUE(Record<GameSettings>(*gm).isAdmobDebugMode);
  EXPECT_EQ(server.Requests(), 1);
}

TEST(ContentPoll, ContentNeverArrivingShowsTheNoticeEveryElevenSeconds) {
  TempDir dir;
  GatedServer server(SmallContent());  // never opened
  StateScene st(dir.Path(), server.Url());
  ASSERT_TRUE(st.Load());
  GameManager* gm = GameManager::Instance();
  UIManager* ui = UIManager::Instance();
  ASSERT_TRUE(gm && ui);

  double shown = RunUntil(st.S(), 12.0, [ui] { return ui->IsDialogOpen("OffLineDialog"); });
  EXPECT_NEAR(shown, 10.0, 0.05);
  EXPECT_FLOAT_EQ(ui->DialogDispTime, 0.1f);
  EXPECT_FALSE(Record<PlayGate>(*gm).LoadDone);
  st.S().RunFor(0.5);  // the notice has slid in

  // The player closes it: the download starts again and a new series of polls begins.
  Node* close = st.S().Find("Dialogs/OffLineDialog/btn_close");
  ASSERT_NE(close, nullptr);
  Vec2 at = Input::NodeCenterOnScreen(close);
  st.S().GetInput().PointerDown(0, at);
  st.S().Step();
  st.S().GetInput().PointerUp(0, at);
  st.S().Step();
  double closedAt = st.S().Time();
  EXPECT_FALSE(ui->IsDialogOpen("OffLineDialog"));
  // The dim it was shown over goes with it, at once.
  ASSERT_NE(ui->OverFade, nullptr);
  st.S().Step();
  st.S().Step();
  EXPECT_FALSE(ui->OverFade->Enabled()) << "the notice's dim is left over the screen";
  EXPECT_TRUE(server.WaitRequests(2));

  double again =
      RunUntil(st.S(), closedAt + 13.0, [ui] { return ui->IsDialogOpen("OffLineDialog"); });
  ASSERT_GT(again, 0);
  EXPECT_NEAR(again - closedAt, 11.0, 0.05);
  EXPECT_FALSE(Record<PlayGate>(*gm).LoadDone);
}

TEST(ContentPoll, RetryAfterTheContentArrivedRunsTheAdSetUpAgain) {
  TempDir dir;
  GatedServer server(SmallContent());
  StateScene st(dir.Path(), server.Url());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  GameManager* gm = GameManager::Instance();
  UIManager* ui = UIManager::Instance();
  double shown = RunUntil(st.S(), 12.0, [ui] { return ui->IsDialogOpen("OffLineDialog"); });
  ASSERT_GT(shown, 0);
  // The first download lands while the notice is up; the close still retries.
  server.Open();
  st.http->WaitAll();
  st.S().RunFor(0.5);
  EXPECT_FALSE(Record<PlayGate>(*gm).LoadDone);  // nothing polls while the notice is up
  gm->GetRemoteData();
  st.S().RunFor(1.1);
  EXPECT_TRUE(Record<PlayGate>(*gm).LoadDone);
  EXPECT_EQ(log.Count("### Admob Setup Rectangle 1st GameManager"), 1u);
  gm->GetRemoteData();
  st.S().RunFor(1.1);
  EXPECT_EQ(log.Count("### Admob Setup Rectangle 1st GameManager"), 2u);
}

TEST(NetworkCheck, NoticeOpensWhileOfflineAndAgainAfterEachClose) {
  TempDir dir;
  StateScene st(dir.Path());
  LogCapture log;
  ASSERT_TRUE(st.Load());
  GameManager* gm = GameManager::Instance();
  UIManager* ui = UIManager::Instance();
  st.S().Step();

  gm->CheckNetwork();
  st.S().RunFor(0.2);
  EXPECT_EQ(log.Count("ネットワークに接続されているよ!"), 1u);
  EXPECT_FALSE(ui->IsDialogOpen("NetworkDialog"));

  st.services->SetNetworkReachable(false);
  gm->CheckNetwork();
  double start = st.S().Time();
  double shown = RunUntil(st.S(), start + 1, [ui] { return ui->IsDialogOpen("NetworkDialog"); });
  EXPECT_NEAR(shown - start, 0.1, 0.02);
  EXPECT_FLOAT_EQ(ui->DialogDispTime, 0.01f);
  EXPECT_EQ(log.Count("ネットワークに未接続だっ! 通信環境をチェック!"), 1u);

  // Closing while still offline: the notice is back 0.1 s later.
  auto* dialog = dynamic_cast<NetworkDialog*>(ui->GetDialog("NetworkDialog"));
  ASSERT_NE(dialog, nullptr);
  dialog->OnPointerClickBtnClose();
  EXPECT_FALSE(ui->IsDialogOpen("NetworkDialog"));
  start = st.S().Time();
  shown = RunUntil(st.S(), start + 1, [ui] { return ui->IsDialogOpen("NetworkDialog"); });
  EXPECT_NEAR(shown - start, 0.1, 0.02);

  // Back online: the close only logs.
  st.services->SetNetworkReachable(true);
  dialog->OnPointerClickBtnClose();
  st.S().RunFor(0.5);
  EXPECT_FALSE(ui->IsDialogOpen("NetworkDialog"));
  EXPECT_EQ(log.Count("ネットワークに接続されているよ!"), 2u);
}

}  // namespace
}  // namespace nz::test
