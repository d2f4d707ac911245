// The settings dialog, the help pages, the rank picture, sharing and the come-back reminders.
#include <optional>

#include "dialogs_fixture.h"
#include "engine/scene.h"
#include "menus/config_dialog.h"
#include "puzzle/play_dialogs.h"
#include "services/local_push_manager.h"
#include "services/share_manager.h"
#include "state/pref_keys.h"
#include "state/records.h"
#include "ui/settings_data.h"

namespace nz::test {
namespace {

// Fetches the dialog anew at each call, so the tests hold no pointer between rounds. The result is
// dereferenced as it is, so "HelpDialog" must be registered under that name and have that type.
HelpDialog& Help() { return *dynamic_cast<HelpDialog*>(UIManager::Instance()->GetDialog("HelpDialog")); }

class SettingsTest : public DialogsTest {
 protected:
  // A missing node, a node without an Image and an Image without a sprite give "" alike, so a
  // comparison with a sprite path fails as a plain mismatch instead of crashing the test.
  std::string SpriteOf(const std::string& path) {
    Node* n = Find(path);
    auto* img = n ? n->GetComponent<Image>() : nullptr;
    return img && img->sprite ? img->sprite->path : "";
  }
  // Expected texts and addresses come from the settings asset itself, so a change of wording there
  // does not break these tests.
  EditorSettingData Settings() { return *EditorSettingData::Load(scene->GetResources()); }
};

// The second round matters: the first one closes on page 2, so a page counter left standing would
// show up as soon as the dialog opens again.
TEST_F(SettingsTest, HelpShowsThreePagesAndStartsAgainAtTheFirst) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Open("HelpDialog");
    EXPECT_EQ(Help().PageCount(), 3);
    for (int page = 0; page < 3; ++page) {
      SCOPED_TRACE(page);
      EXPECT_EQ(Help().Count(), page);
      // Pages count from 0 but the pictures from 1: page 0 shows help/help_1 and page 2 shows
      // help/help_3. One of the two buttons shows at a time, next on pages 0 and 1, close on page
      // 2.
      EXPECT_EQ(SpriteOf("Dialogs/HelpDialog/bg/dialogBg"), "help/help_" + std::to_string(page + 1));
      EXPECT_EQ(Find("Dialogs/HelpDialog/bg/btn_next")->ActiveSelf(), page < 2);
      EXPECT_EQ(Find("Dialogs/HelpDialog/bg/btn_close")->ActiveSelf(), page == 2);
      if (page < 2) TapNode("Dialogs/HelpDialog/bg/btn_next");
    }
    // Shut by hand, so that the frames counted below measure what the close does and not a gate
    // that was open already. Half a second at 60 frames a second is 30 frames.
    Record<PlayGate>(GM()).isPlaying = false;
    TapNode("Dialogs/HelpDialog/bg/btn_close");
    EXPECT_EQ(FramesUntilPlaying(), 30) << "play comes back half a second after the close";
    Run(0.6);
    EXPECT_FALSE(UI().IsDialogOpen("HelpDialog"));
  }
}

// Esc (a phone's back) answers as the front dialog's close control does, wherever the dialog's
// layout puts that control; with no dialog it is the screen's back.
TEST_F(SettingsTest, EscapeClosesTheFrontDialogWhereverItsCloseControlSits) {
  // The key stays down for one whole frame so that the step sees the press, and is let go
  // afterwards so that the next case starts with the key up.
  auto escape = [&] {
    scene->GetInput().KeyDown(Key::Escape);
    Step();
    scene->GetInput().KeyUp(Key::Escape);
  };
  struct Case {
    const char* dialog;
    int nexts;  // pages turned before the close control shows
  } cases[] = {{"ConfigDialog", 0}, {"ClassDialog", 0}, {"HelpDialog", 2}, {"LogDialog", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialog);
    Open(c.dialog);
    for (int i = 0; i < c.nexts; ++i) TapNode("Dialogs/HelpDialog/bg/btn_next");
    ASSERT_TRUE(UI().IsDialogOpen(c.dialog));
    // The first half of the case calls the back action directly, the second half reaches it
    // through the key; both must end with the same dialog closed.
    EXPECT_TRUE(UI().BackOut());
    Run(0.6);
    EXPECT_FALSE(UI().IsDialogOpen(c.dialog));
    Open(c.dialog);
    for (int i = 0; i < c.nexts; ++i) TapNode("Dialogs/HelpDialog/bg/btn_next");
    escape();
    Run(0.6);
    EXPECT_FALSE(UI().IsDialogOpen(c.dialog)) << "the key";
    // Nothing else may be left open, or the next case would not have its own dialog at the front.
    EXPECT_EQ(UI().OpenDialogCount(), 0u);
  }
}

TEST_F(SettingsTest, HelpButtonClosesTheSettingsThenOpensTheHelpOnceTheDimmerIsGone) {
  Open("ConfigDialog");
  TapNode("Dialogs/ConfigDialog/bg/rows/btn_help");
  double pressed = Now();
  EXPECT_FALSE(UI().IsDialogOpen("ConfigDialog"));
  ASSERT_TRUE(RunUntil([&] { return UI().IsDialogOpen("HelpDialog"); }, 1.0));
  // The state is looked at once a frame, so the 0.3 s wait may be off by one frame; the 1e-9 takes
  // up rounding.
  EXPECT_NEAR(Now() - pressed, 0.3, kFrame + 1e-9);
  EXPECT_EQ(Help().Count(), 0);
}

// Music switched off in the settings stops where it is and comes back from there; a track the
// story starts meanwhile stays silent until the switch is on again.
TEST_F(SettingsTest, MusicSwitchPausesAndResumesWhereItStopped) {
  // The switch toggles, so the taps below mean off, on, off, on only if the music starts out on.
  ASSERT_TRUE(Record<Progress>(GM()).IsBGM);
  Sound().PlayBGM("top");
  ASSERT_FALSE(Sound().PlayingMusic().empty());
  Open("ConfigDialog");
  const std::string btn = "Dialogs/ConfigDialog/bg/rows/row_music/btn_music";
  EXPECT_EQ(SpriteOf(btn), "ui/btn_music_on");
  // Taken after "top" has started: an unchanged number of "bgm" events later shows that the track
  // was resumed rather than begun afresh.
  size_t bgmBefore = Events("bgm").size();

  TapNode(btn);
  EXPECT_FALSE(Record<Progress>(GM()).IsBGM);
  EXPECT_EQ(SpriteOf(btn), "ui/btn_music_off");
  EXPECT_TRUE(Sound().MusicPaused());
  EXPECT_EQ(Count("bgm_pause", "name", "top"), 1);

  TapNode(btn);
  EXPECT_TRUE(Record<Progress>(GM()).IsBGM);
  EXPECT_EQ(SpriteOf(btn), "ui/btn_music_on");
  EXPECT_FALSE(Sound().MusicPaused());
  EXPECT_EQ(Count("bgm_resume", "name", "top"), 1);
  EXPECT_EQ(Events("bgm").size(), bgmBefore) << "resumed, not started again";

  TapNode(btn);
  Sound().PlayBGM("stage");  // the story moves on while the music is off
  EXPECT_EQ(Sound().PlayingMusic(), "");
  // Resuming the current track must not get round the switch: with the flag off it stays silent,
  // and only the tap below brings it back.
  Sound().UnPause("stage");  // a screen that would resume its music
  EXPECT_EQ(Sound().PlayingMusic(), "");
  TapNode(btn);
  EXPECT_EQ(Sound().CurrentBGM, "stage");
  EXPECT_FALSE(Sound().PlayingMusic().empty()) << "the current track starts when music is on";
}

TEST_F(SettingsTest, MusicSwitchWithNoCurrentMusicChangesOnlyTheFaceAndTheFlag) {
  // With no track chosen there is nothing to pause or resume, so both taps must leave the sound
  // events empty and no hold behind.
  ASSERT_TRUE(Sound().CurrentBGM.empty());
  Open("ConfigDialog");
  const std::string btn = "Dialogs/ConfigDialog/bg/rows/row_music/btn_music";
  TapNode(btn);
  EXPECT_FALSE(Record<Progress>(GM()).IsBGM);
  EXPECT_EQ(SpriteOf(btn), "ui/btn_music_off");
  TapNode(btn);
  EXPECT_TRUE(Record<Progress>(GM()).IsBGM);
  EXPECT_EQ(SpriteOf(btn), "ui/btn_music_on");
  EXPECT_TRUE(Events("bgm_pause").empty());
  EXPECT_TRUE(Events("bgm_resume").empty());
  EXPECT_TRUE(Events("bgm").empty());
  EXPECT_FALSE(Sound().MusicHeld());
}

// Each address button opens its address through the platform; play comes back where it says so.
TEST_F(SettingsTest, AddressButtonsOpenTheirPages) {
  struct Case {
    const char* button;
    std::string url;
    bool givesPlayBack;
  } cases[] = {
      {"btn_review", kPlatformLink, true},
      {"btn_recruit", Settings().RECRUIT_URL, true},
      {"btn_PP", Settings().PRIVACY_POLICY, false},
  };
  Open("ConfigDialog");
  for (auto& c : cases) {
    SCOPED_TRACE(c.button);
    // Shut again for each case: btn_review opens the gate, and without this btn_PP would seem to
    // give play back as well.
    Record<PlayGate>(GM()).isPlaying = false;
    size_t before = Events("url").size();
    TapNode(std::string("Dialogs/ConfigDialog/bg/rows/") + c.button);
    auto urls = Events("url");
    ASSERT_EQ(urls.size(), before + 1);
    EXPECT_EQ(urls.back().value("url", ""), c.url);
    // Half a second is 30 frames; -1 means that play did not come back within the 40 frames
    // watched, which is a margin of ten past the expected moment.
    EXPECT_EQ(FramesUntilPlaying(40), c.givesPlayBack ? 30 : -1);
    EXPECT_TRUE(UI().IsDialogOpen("ConfigDialog"));
  }
}

TEST_F(SettingsTest, ShareButtonSharesTheSettingsTextWithThePlatformLinkOneSecondLater) {
  Open("ConfigDialog");
  TapNode("Dialogs/ConfigDialog/bg/rows/btn_share");
  // Stops one frame short of the second, and the single step after it must bring the share;
  // together they pin the delay to one frame.
  Run(1.0 - kFrame);
  EXPECT_TRUE(Events("share").empty());
  Step();
  auto shares = Events("share");
  ASSERT_EQ(shares.size(), 1u);
  EXPECT_EQ(shares[0].value("text", ""), Settings().SHARE_TEXT);
  EXPECT_EQ(shares[0].value("link", ""), kPlatformLink);
}

// The dialog counts as closed in the same frame as the tap, while the play gate opens 30 frames
// later.
TEST_F(SettingsTest, CloseGivesPlayBackHalfASecondLater) {
  Record<PlayGate>(GM()).isPlaying = false;
  Open("ConfigDialog");
  TapNode("Dialogs/ConfigDialog/bg/btn_close");
  EXPECT_FALSE(UI().IsDialogOpen("ConfigDialog"));
  EXPECT_EQ(FramesUntilPlaying(), 30);
}

// A doubled brace becomes a single one, so "{{{{" is two pairs and gives "{{". A lone brace stays
// as it is, so "{x}" passes through without an argument to fill it.
TEST(ConfigDialogText, ShareTextIsFormattedWithoutArguments) {
  EXPECT_EQ(ConfigDialog::FormatWithoutArguments("a {{b}} c"), "a {b} c");
  EXPECT_EQ(ConfigDialog::FormatWithoutArguments("{{{{"), "{{");
  EXPECT_EQ(ConfigDialog::FormatWithoutArguments("{x}"), "{x}");
  EXPECT_EQ(ConfigDialog::FormatWithoutArguments(""), "");
}

// The expected index is the smaller of grade + 1 and pictures - 1. With 13 pictures, grade 5 gives
// 6, grade 11 gives 12, and grade 12 would give 13 but is held at 12. An empty list gives -1,
// which is no picture.
TEST(ClassDialogPicture, GradeOneAboveItsNumberAndNeverPastTheList) {
  struct Case {
    int grade, pictures, index;
  } cases[] = {{0, 13, 1}, {5, 13, 6}, {11, 13, 12}, {12, 13, 12}, {0, 1, 0}, {3, 0, -1}};
  for (auto& c : cases) EXPECT_EQ(ClassDialog::PictureIndex(c.grade, c.pictures), c.index) << c.grade;
}

TEST_F(SettingsTest, RankButtonShowsTheGradePictureAndItsCloseGivesPlayBack) {
  prefs->SetInt(pref_key::GRADE_DATA, 800);  // past 700: grade 2
  Record<PlayGate>(GM()).isPlaying = false;
  Open("ConfigDialog");
  TapNode("Dialogs/ConfigDialog/bg/rows/btn_class");
  ASSERT_TRUE(RunUntil([&] { return UI().IsDialogOpen("ClassDialog"); }, 1.0));
  // Longer than the half second a normal close takes to give play back, so the gate still being
  // shut below shows that going from the settings to the rank picture does not open it.
  Run(0.6);
  // Grade 2 shows entry 3, one above its number.
  EXPECT_EQ(SpriteOf("Dialogs/ClassDialog/bg/class"), Record<GameSettings>(GM()).GradeImageList[3]);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  TapNode("Dialogs/ClassDialog/bg/btn_close");
  EXPECT_EQ(FramesUntilPlaying(), 30);
}

// ---------------------------------------------------------------- share

// A share sheet that fails a number of times before it works.
class FailingShare : public headless::Services {
 public:
  using headless::Services::Services;
  // The call is recorded before the answer is worked out, so the count includes the current one.
  // With failures = 1 the first call gives 1 > 1, false, and the second 2 > 1, true.
  bool Share(const std::string& text, const std::string& link) override {
    calls.push_back({text, link});
    return static_cast<int>(calls.size()) > failures;
  }
  int failures = 0;
  std::vector<std::pair<std::string, std::string>> calls;
};

class ShareTest : public DialogsTest {
 protected:
  // The fixture gets a bare pointer; the object stays owned by this class and must outlive the
  // fixture's use of it.
  IServices* Platform() override {
    failing = std::make_unique<FailingShare>(*scene);
    return failing.get();
  }
  // The base is taken down first, while the services it was given still exist; the reverse order
  // would leave it with a dangling pointer during its teardown.
  void TearDown() override {
    DialogsTest::TearDown();
    failing.reset();
  }
  std::unique_ptr<FailingShare> failing;
};

TEST_F(ShareTest, NoMessageSharesTheDefaultTextWithTheLink) {
  ShareManager::Instance()->Share(std::nullopt);
  Run(1.0 - kFrame);
  EXPECT_TRUE(failing->calls.empty()) << "the sheet waits a second";
  Step();
  ASSERT_EQ(failing->calls.size(), 1u);
  EXPECT_EQ(failing->calls[0].first, ShareManager::Instance()->DefaultText());
  // The comparison above would also hold if both texts were empty.
  EXPECT_FALSE(failing->calls[0].first.empty());
  EXPECT_EQ(failing->calls[0].second, kPlatformLink);
}

TEST_F(ShareTest, AFailingSheetIsTriedAgainThenWithTheTextAlone) {
  // At most three attempts: two with the link, then one without it. With 2 failures the third
  // works; with 5 it fails too, and no fourth follows.
  struct Case {
    int failures;
    std::vector<std::string> links;  // the link of each attempt
  } cases[] = {
      {0, {kPlatformLink}},
      {1, {kPlatformLink, kPlatformLink}},
      {2, {kPlatformLink, kPlatformLink, ""}},
      {5, {kPlatformLink, kPlatformLink, ""}},  // then it is given up
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.failures);
    failing->failures = c.failures;
    // The failures are counted by the size of this list, so calls left from the case before would
    // make the sheet work too early.
    failing->calls.clear();
    ShareManager::Instance()->Share("おすすめ");
    Run(1.0);
    ASSERT_EQ(failing->calls.size(), c.links.size());
    for (size_t i = 0; i < c.links.size(); ++i) {
      EXPECT_EQ(failing->calls[i].first, "おすすめ");
      EXPECT_EQ(failing->calls[i].second, c.links[i]);
    }
  }
}

TEST_F(ShareTest, AHostileLinkOrTextNeverReachesTheSheetAndIsLoggedShort) {
  const std::string def = ShareManager::Instance()->DefaultText();
  // 2 << 20 is 2097152 letters; with the 20 characters of the address before them the link has the
  // 2097172 bytes that its warning must name.
  const std::string huge = "https://example.com/" + std::string(2 << 20, 'a');
  struct Case {
    const char* name;
    std::string text, link;          // given
    std::string sharedText, sharedLink;  // what the sheet gets
    std::string logged;              // a part of the warning, "" for none
  } cases[] = {
      {"good", "おすすめ", "https://example.com/s", "おすすめ", "https://example.com/s", ""},
      {"javascript", "おすすめ", "javascript:alert(1)", "おすすめ", "",
       "### Share: the link javascript:alert(1) is left out: not an http, https or mailto link"},
      {"file", "おすすめ", "file:///etc/passwd", "おすすめ", "", "file:///etc/passwd is left out"},
      {"escape", "おすすめ", "https://e.example/\x1B]0;x\x07", "おすすめ", "",
       "https://e.example/\\u001B]0;x\\u0007 is left out"},
      {"invisible", "おすすめ", "https://exa\xE2\x80\x8Bmple.com/", "おすすめ", "",
       "holds an invisible character"},
      {"2 MB", "おすすめ", huge, "おすすめ", "", "... (2097172 bytes) is left out"},
      {"text with an escape", "\x1B]0;owned\x07", "https://example.com/s", def,
       "https://example.com/s", "### Share: the text \\u001B]0;owned\\u0007 is not shared"},
      {"2 MB text", std::string(2 << 20, 'a'), "", def, "", "... (2097152 bytes) is not shared"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The link is not an argument of Share but comes from the saved message data, so it has to be
    // stored before the call.
    const nlohmann::json content = DialogsContent({}, {{"share_link", c.link}});
    ASSERT_TRUE(RemoteDataManager::SaveMsgData(content.dump()));
    failing->calls.clear();
    LogCapture log;
    ShareManager::Instance()->Share(c.text);
    Run(1.0);
    // A refused link or text costs no attempt: the sheet is called once, with the replacement
    // already in place.
    ASSERT_EQ(failing->calls.size(), 1u);
    EXPECT_EQ(failing->calls[0].first, c.sharedText);
    EXPECT_EQ(failing->calls[0].second, c.sharedLink);
    if (!c.logged.empty()) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    // Holds for the 2 MB cases too: the warning gives the value cut short, with its full size in
    // bytes.
    for (const auto& line : log.Lines()) EXPECT_LT(line.size(), 400u);
  }
}

// ---------------------------------------------------------------- come-back reminders

TEST_F(DialogsTest, RemindersCountFromTheLastDeparture) {
  auto settings = *EditorSettingData::Load(scene->GetResources());
  scene->Pause(true);
  double firstLeft = Now();
  // 86400 s is one day, less than the shorter reminder's delay, so both reminders of the first
  // departure are still pending on the return.
  scene->Step(86400.0);  // a day away
  scene->Pause(false);
  // Moves the clock on between the return and the second departure; without it the cancel and the
  // second departure would share one time and the strict comparison at the end would fail.
  Step();
  scene->Pause(true);
  double secondLeft = Now();
  Step();

  auto notes = Events("notify");
  auto cancels = Events("notify_cancel");
  // Two reminders for each of the two departures, and one cancel for the single return between
  // them.
  ASSERT_EQ(notes.size(), 4u);
  ASSERT_EQ(cancels.size(), 1u);
  struct Want {
    double t;
    int delay;
    std::string body;
  } want[] = {{firstLeft, 259200, settings.PUSH_TEXT_48H},
              {firstLeft, 604800, settings.PUSH_TEXT_168H},
              {secondLeft, 259200, settings.PUSH_TEXT_48H},
              {secondLeft, 604800, settings.PUSH_TEXT_168H}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(notes[i].value("t", -1.0), want[i].t, 1e-3);
    EXPECT_EQ(notes[i].value("delay", 0), want[i].delay);
    EXPECT_EQ(notes[i].value("title", ""), "Come Back!!");
    EXPECT_EQ(notes[i].value("body", ""), want[i].body);
  }
  double cancelT = cancels[0].value("t", -1.0);
  EXPECT_GT(cancelT, firstLeft);
  EXPECT_LT(cancelT, secondLeft);
}

TEST_F(DialogsTest, LeavingTwiceWithoutComingBackKeepsTwoReminders) {
  scene->Pause(true);
  // A second pause without a return adds no reminders, so there are 2 and not 4; likewise the
  // second resume finds nothing more to cancel.
  scene->Pause(true);
  EXPECT_EQ(Events("notify").size(), 2u);
  scene->Pause(false);
  scene->Pause(false);
  EXPECT_EQ(Events("notify_cancel").size(), 1u);
}

}  // namespace
}  // namespace nz::test
