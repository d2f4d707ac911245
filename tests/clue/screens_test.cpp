// The notebook as the player meets it: the backlog's marks, the notebook opened from the story
// and from a puzzle, a relaunch, and a story update that drops a clue.
#include "clue_fixture.h"
#include "engine/scene.h"
#include "state/records.h"

namespace nz::test {
namespace {

// The backlog's row of a talk (by its index in section 0 of chapter 0), or -1.
int RowOf(LogDialog* log, int section, int talk) {
  for (size_t i = 0; i < log->RowCount(); ++i)
    if (log->RowPlace(i) == CluePlace{0, section, talk}) return static_cast<int>(i);
  return -1;
}

TEST_F(ClueTest, BacklogMarksAddAndRemoveWithOneTapEach) {
  Enter(0, 0, 0);
  for (int i = 0; i < 4; ++i) Next();  // talks 0..3 read; the choice (4) is up
  ASSERT_EQ(novel->CurrentTalkData().Type, "choice");
  novel->OnPointerChoiceBtn(1);
  RunFor(3.0);
  ASSERT_EQ(TalkId(), 6);
  TapAndSettle(Find("Layers/NovelLayer/btn_log"));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));

  // One row a backlog entry, in order; the choice's answer has no mark.
  ASSERT_EQ(log->RowCount(), Record<StoryPlace>(GM()).LogData.size());
  ASSERT_EQ(log->RowCount(), 7u);  // five lines, the choice, its answer, the line after
  EXPECT_EQ(log->RowPlace(5).talk, -1) << "the answer to a choice is no line of the story";
  EXPECT_EQ(log->RowMark(5), nullptr);
  for (size_t i : {0u, 1u, 2u, 3u, 6u}) EXPECT_NE(log->RowMark(i), nullptr) << i;
  // The writers' lines went in as they were read; the others wait for the player.
  EXPECT_TRUE(log->RowMarked(RowOf(log, 0, 1)));
  EXPECT_TRUE(log->RowMarked(RowOf(log, 0, 3)));
  EXPECT_FALSE(log->RowMarked(RowOf(log, 0, 2)));
  EXPECT_EQ(Count("clue", "action", "gather"), 2);

  // Tap the mark of an unmarked line: in, and in the store at once. Tap again: out.
  const int row = RowOf(log, 0, 2);
  ASSERT_GE(row, 0);
  Tap(log->RowMark(row));
  EXPECT_TRUE(log->RowMarked(row));
  EXPECT_TRUE(clues::Has(scene.get(), {0, 0, 2}));
  EXPECT_EQ(Count("clue", "action", "add"), 1);
  // The second tap lands off the star, still on the fingertip's square around it.
  const Vec2 star = Input::NodeCenterOnScreen(log->RowMark(row));
  Tap(Vec2{star.x + 30, star.y + 38});
  EXPECT_FALSE(log->RowMarked(row));
  EXPECT_FALSE(clues::Has(scene.get(), {0, 0, 2}));
  EXPECT_EQ(Count("clue", "action", "remove"), 1);
  // A writer's line can be taken out the same way.
  const int marked = RowOf(log, 0, 1);
  Tap(log->RowMark(marked));
  EXPECT_FALSE(log->RowMarked(marked));
  EXPECT_EQ(clues::OfChapter(scene.get(), 0), (std::vector<CluePlace>{{0, 0, 3}}));
  // The backlog's text is what it was: the marks take nothing from it.
  std::string all;
  for (const auto& e : Record<StoryPlace>(GM()).LogData) all += e;
  EXPECT_EQ(log->ShownText(), all);
}

TEST_F(ClueTest, NotebookListsTheChapterInStoryOrderAndOpensTheBacklogAtALine) {
  Enter(0, 1, 0);
  Next();  // 第二節, then the marked line of section 1
  RunFor(0.5);
  Enter(0, 0, 0);
  for (int i = 0; i < 4; ++i) Next();
  // The player adds narration of section 0 after the marked lines: the list still goes by the
  // story, not by when a line was written down.
  ASSERT_TRUE(clues::Toggle(scene.get(), {0, 0, 0}));
  // A clue of another chapter stays out of this chapter's notebook.
  ASSERT_TRUE(clues::Toggle(scene.get(), {1, 0, 0}));

  const double tap = Tap(Find("Layers/NovelLayer/btn_clue"));
  EXPECT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_NEAR(LastTime("dialog_show", "name", "ClueDialog"), tap, 1e-3);
  RunFor(0.6);
  EXPECT_EQ(notebook->Shown(),
            (std::vector<CluePlace>{{0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 1, 1}}));
  EXPECT_EQ(NotebookText(),
            "<color=#9f9f9f>雨の夜だった。</color>|"
            "<color=#FF0000>朝霧 ハヤト</color>\n赤い傘だけ乾いている。|"
            "<color=#FF0000>朝霧 ハヤト</color>\n時計が八時四十分で止まっている。|"
            "<color=#3399FF>白石 ミオ</color>\n足跡はとても小さい。|");
  auto* chapter = Find("Dialogs/ClueDialog/panel/chapter")->GetComponent<Text>();
  EXPECT_EQ(chapter->text, "第一章　嵐の洋館");

  // A clue read on this visit: the backlog opens lit at its row.
  TapAndSettle(notebook->Row(2));
  EXPECT_FALSE(UI().IsDialogOpen("ClueDialog"));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  ASSERT_GE(log->FocusedRow(), 0);
  EXPECT_EQ(log->RowPlace(log->FocusedRow()), (CluePlace{0, 0, 3}));
  // Closed, that backlog gives way to the notebook again, not to the story.
  const double back = Tap(Find("Dialogs/LogDialog/btn_close"));
  EXPECT_NEAR(LastTime("dialog_show", "name", "ClueDialog"), back, 1e-3);
  RunFor(0.6);
  EXPECT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_FALSE(UI().IsDialogOpen("LogDialog"));
  EXPECT_EQ(UI().OpenDialogCount(), 1u);
  EXPECT_EQ(notebook->Shown().size(), 4u);
  // A clue read on an earlier visit (section 1 was left for this one): recalled alone.
  TapAndSettle(notebook->Row(3));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  ASSERT_EQ(log->RowCount(), 2u);
  EXPECT_EQ(log->FocusedRow(), 1);
  EXPECT_EQ(log->RowPlace(1), (CluePlace{0, 1, 1}));
  EXPECT_NE(log->ShownText().find("足跡はとても小さい。"), std::string::npos);
  // Opened by its own button afterwards, the backlog is this visit's again, and its close goes
  // back to the story.
  TapAndSettle(Find("Dialogs/LogDialog/btn_close"));
  TapAndSettle(Find("Dialogs/ClueDialog/btn_close"));
  EXPECT_EQ(UI().OpenDialogCount(), 0u);
  TapAndSettle(Find("Layers/NovelLayer/btn_log"));
  EXPECT_EQ(log->RowCount(), Record<StoryPlace>(GM()).LogData.size());
  EXPECT_EQ(log->FocusedRow(), -1);

  TapAndSettle(Find("Dialogs/LogDialog/btn_close"));
  EXPECT_EQ(UI().OpenDialogCount(), 0u);
  // Once chapter 1 is reached its clues join the case: the line written in and the writers'
  // clue read, under chapter 1's heading, which is the one open; chapter 0's fold to theirs.
  Record<StoryPlace>(GM()).SelectedChapter = 1;
  notebook->Initialize();
  EXPECT_EQ(notebook->Shown(), (std::vector<CluePlace>{
                                   {0, 0, 0}, {0, 0, 1}, {0, 0, 3}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}}));
  EXPECT_EQ(notebook->ShownChapters(), (std::vector<int>{0, 1}));
  EXPECT_FALSE(notebook->ChapterOpen(0));
  EXPECT_TRUE(notebook->ChapterOpen(1));
}

TEST_F(ClueTest, AnEmptyNotebookSaysHowToFillIt) {
  Enter(0, 0, 0);
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  EXPECT_TRUE(notebook->Shown().empty());
  EXPECT_TRUE(Find("Dialogs/ClueDialog/empty")->ActiveSelf());
  // Closing gives the story its input back half a second later, to the frame.
  Record<PlayGate>(GM()).isPlaying = false;
  const double close = Tap(Find("Dialogs/ClueDialog/btn_close"));
  EXPECT_FALSE(UI().IsDialogOpen("ClueDialog"));
  ASSERT_TRUE(RunUntil([&] { return Record<PlayGate>(GM()).isPlaying; }, 1.0));
  EXPECT_NEAR(Now() - close, 0.5, kFrame + 1e-6);
}

TEST_F(ClueTest, TheNotebookSurvivesARelaunchAndAStoryThatDroppedALine) {
  Enter(0, 0, 0);
  for (int i = 0; i < 3; ++i) Next();  // the marked lines 1 and 3 read
  ASSERT_TRUE(clues::Toggle(scene.get(), {0, 0, 2}));
  const std::vector<CluePlace> kept = {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}};
  ASSERT_EQ(clues::OfChapter(scene.get(), 0), kept);

  // Same data directory, same story.
  Relaunch(ClueStory());
  EXPECT_EQ(clues::OfChapter(scene.get(), 0), kept);

  // The next version of the story drops the first marked line and puts a line before the others:
  // the dropped clue goes without a word, the others follow their lines.
  nlohmann::json updated = ClueStory();
  auto& talks = updated["data"][0]["section"][0]["talk"];
  talks.erase(talks.begin() + 1);
  talks.insert(talks.begin(), Line(20, "", "新しい書き出し。"));
  const int errors = LoggedErrors();
  Relaunch(updated);
  EXPECT_EQ(clues::OfChapter(scene.get(), 0), (std::vector<CluePlace>{{0, 0, 2}, {0, 0, 3}}));
  Enter(0, 1, 0);
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  EXPECT_EQ(NotebookText(),
            "<color=#3399FF>白石 ミオ</color>\nほんとだね。|"
            "<color=#FF0000>朝霧 ハヤト</color>\n時計が八時四十分で止まっている。|");
  EXPECT_EQ(LoggedErrors(), errors);
  EXPECT_EQ(LoggedErrors(), 0) << (ErrorLines().empty() ? "" : ErrorLines().front());
}

TEST_F(ClueTest, TheNotebookOverAPuzzleLeavesThePuzzleAsItWas) {
  Enter(0, 0, 3);  // the stopped clock (a writer's clue), the choice, then the puzzle
  Next();
  novel->OnPointerChoiceBtn(2);
  RunFor(3.0);
  Next();  // into the puzzle: cover, cushion, question
  ASSERT_TRUE(RunUntil([&] { return UI().IsDialogOpen("QuestionDialog"); }, 8.0));
  ASSERT_EQ(LayerName(), "PlayLayer");
  RunFor(0.6);  // slid in
  Tap(Find("Dialogs/QuestionDialog/btn_close"));
  ASSERT_FALSE(UI().IsDialogOpen("QuestionDialog"));
  RunFor(0.6);
  ASSERT_TRUE(Record<PlayGate>(GM()).isPlaying);

  // The player zooms in and looks around, then opens the notebook.
  PinchScalingManager* pinch = play->_pinchScalingManager;
  pinch->ZoomAbout({100, -50}, 2.f);
  Step();
  const float scale = pinch->scale;
  const Vec2 content = pinch->content->anchoredPosition();
  const bool question = play->ShownQuestion();
  const int hints = Record<Progress>(GM()).HintCount;
  const int entries = Count("layer", "name", "PlayLayer");
  ASSERT_FLOAT_EQ(scale, 2.f);

  const double open = Tap(Find("Layers/PlayLayer/btn_clue"));
  EXPECT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_NEAR(LastTime("dialog_show", "name", "ClueDialog"), open, 1e-3);
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying) << "no tap reaches the picture under the notebook";
  RunFor(0.6);
  // The stopped clock read now, and the dry umbrella before it, passed on the way here.
  ASSERT_EQ(notebook->Shown(), (std::vector<CluePlace>{{0, 0, 1}, {0, 0, 3}}));
  // A tap on the picture behind does nothing.
  Tap(PixelOnScreen(585, 735));
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 0);
  EXPECT_FALSE(play->MarkerVisible());
  EXPECT_FALSE(play->CutInRunning());

  // The clue, shown in the backlog; the backlog closed gives the notebook back, and the notebook
  // closed gives the puzzle back as it was.
  TapAndSettle(notebook->Row(1));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  EXPECT_EQ(log->RowPlace(log->FocusedRow()), (CluePlace{0, 0, 3}));
  TapAndSettle(Find("Dialogs/LogDialog/btn_close"));
  ASSERT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_FALSE(Record<PlayGate>(GM()).isPlaying);
  Tap(PixelOnScreen(585, 735));
  EXPECT_EQ(Count("se", "id", "etoki_tap"), 0) << "the picture took a tap under the notebook";
  const double close = Tap(Find("Dialogs/ClueDialog/btn_close"));
  ASSERT_TRUE(RunUntil([&] { return Record<PlayGate>(GM()).isPlaying; }, 1.0));
  EXPECT_NEAR(Now() - close, 0.5, kFrame + 1e-6);
  EXPECT_EQ(UI().OpenDialogCount(), 0u);
  EXPECT_EQ(LayerName(), "PlayLayer");
  EXPECT_FLOAT_EQ(pinch->scale, scale);
  EXPECT_EQ(pinch->content->anchoredPosition().x, content.x);
  EXPECT_EQ(pinch->content->anchoredPosition().y, content.y);
  EXPECT_EQ(play->ShownQuestion(), question);
  EXPECT_EQ(Record<Progress>(GM()).HintCount, hints);
  EXPECT_EQ(Count("layer", "name", "PlayLayer"), entries) << "the puzzle was not set up again";

  // And it still answers: the clear screen 4.8 s after the tap on the footprints.
  pinch->ResetScaling();
  RunFor(0.5);
  const double answer = Tap(PixelOnScreen(585, 735));
  ASSERT_TRUE(play->CutInRunning());
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "ClearLayer"; }, 6.0));
  EXPECT_NEAR(FirstTime("layer", "name", "ClearLayer") - answer, 4.8, kFrame + 1e-6);
  EXPECT_EQ(LoggedErrors(), 0) << (ErrorLines().empty() ? "" : ErrorLines().front());
}

TEST_F(ClueTest, BackFromALookedUpClueTheListStandsWhereItWas) {
  reading::SetLargeText(prefs.get(), true);  // tall rows: the chapter's clues need scrolling
  Enter(0, 0, 0);
  for (int i = 0; i < 4; ++i) Next();
  for (int talk : {0, 2}) ASSERT_TRUE(clues::Toggle(scene.get(), {0, 0, talk}));
  for (int talk : {0, 1}) clues::Toggle(scene.get(), {0, 1, talk});
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  ASSERT_GE(notebook->Shown().size(), 5u);
  ASSERT_GT(notebook->_content->Size().y, notebook->_list->GetNode()->Size().y)
      << "the list fits: nothing to scroll";
  EXPECT_FLOAT_EQ(notebook->_list->NormalizedPosition().y, 1.f);  // opened at the first clue
  notebook->_list->SetVerticalNormalizedPosition(0);  // the player scrolls to the last
  Step();
  const size_t last = notebook->Shown().size() - 1;
  TapAndSettle(notebook->Row(last));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  TapAndSettle(Find("Dialogs/LogDialog/btn_close"));
  ASSERT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_NEAR(notebook->_list->NormalizedPosition().y, 0.f, 1e-4);
  // Closed and opened again by its button, it starts at the top as before.
  TapAndSettle(Find("Dialogs/ClueDialog/btn_close"));
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  EXPECT_FLOAT_EQ(notebook->_list->NormalizedPosition().y, 1.f);
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

TEST_F(ClueTest, TheNotebookReadsAtTheBacklogsSizeWhichFollowsTheReadingSetting) {
  Enter(0, 0, 0);
  Next();  // the dry umbrella, a writer's clue
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  ASSERT_EQ(notebook->Shown().size(), 1u);
  auto size = [&] { return notebook->Row(0)->Find("text")->GetComponent<Text>()->fontSize; };
  EXPECT_EQ(size(), 28);
  notebook->OnPointerClickBtnClose();
  RunFor(0.6);
  reading::SetLargeText(prefs.get(), true);
  RunFor(0.1);
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  EXPECT_GT(size(), 28);
  EXPECT_EQ(size(), log->_logText->fontSize);
}

}  // namespace
}  // namespace nz::test

namespace nz::test {
namespace {

// Three chapters of two marked lines each (talks 1 and 3 of a single section), and what the
// store holds before the game starts: the furthest place reached and the notebook's records.
nlohmann::json CaseStory() {
  using J = nlohmann::json;
  J data = J::array();
  const char* names[] = {"第一章　嵐の洋館", "第二章　三つの証言", "第三章　月読の真実"};
  for (int c = 0; c < 3; ++c) {
    const std::string n = std::to_string(c + 1);
    J talks = J::array({Line(1, "", ("章" + n + "の始まり。").c_str()),
                        Line(2, HERO, ("章" + n + "の手がかり一。").c_str(), 1),
                        Line(3, MIO, ("章" + n + "の会話。").c_str()),
                        Line(4, HERO, ("章" + n + "の手がかり二。").c_str(), 1)});
    data.push_back({{"chapter_name", names[c]},
                    {"section", J::array({{{"section_id", c + 1},
                                           {"section_name", n + "-1"},
                                           {"talk", talks}}})}});
  }
  J status = {{"trap_on", 0}, {"rectangle_on", 0}, {"admob_ratio", 0}, {"adg_ratio", 0},
              {"review_count", 100}};
  return {{"data", data}, {"status", status}, {"status_android", status}};
}

// The game started from a store with this progress, the story entered where the title enters it.
struct SavedCase {
  const char* name;
  const char* lastPlayed;  // LAST_PLAYED_CHAPTER_AND_SECTION
  int lastTalk;
  int allCleared;
  // A line of the third chapter the store already holds (a notebook kept from an earlier game).
  bool strayThirdChapterRecord;
  std::vector<CluePlace> found;
  std::vector<int> chapters;
  int open;  // the chapter listed open
};

class CaseNotebookTest : public ClueTest {
 protected:
  void SetUp() override {}  // each case launches its own store
  void StartFrom(const SavedCase& c) {
    ShutDown();
    Boot();
    prefs->SetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION, c.lastPlayed);
    prefs->SetInt(pref_key::LAST_PLAYED_TALK, c.lastTalk);
    if (c.allCleared) prefs->SetInt(pref_key::ALL_CLEARED, 1);
    if (c.strayThirdChapterRecord) {
      Talk t;
      t.TalkId = 3;
      t.Speaker = MIO;
      t.Text = "章3の会話。";
      prefs->SetString(pref_key::CLUE_NOTEBOOK,
                       nlohmann::json::array({{{"c", 2},
                                               {"s", 0},
                                               {"id", 3},
                                               {"fp", ClueNotebook::Fingerprint(t)},
                                               {"on", 1}}})
                           .dump());
    }
    Launch(CaseStory());
    GM().LoadLastPlayedData();  // what the title's start does
    const StoryPlace& at = Record<StoryPlace>(GM());
    Enter(at.SelectedChapter, at.CurrentSection, at.CurrentTalk);
    RunFor(2.0);  // the section's heading gone
  }
};

TEST_F(CaseNotebookTest, WhatIsSavedDecidesWhatIsFound) {
  const SavedCase cases[] = {
      // The finale: every chapter before it, and the third as far as it was read.
      {"third chapter", "2_0", 1, 0, false, {{0, 0, 1}, {0, 0, 3}, {1, 0, 1}, {1, 0, 3}, {2, 0, 1}},
       {0, 1, 2}, 2},
      // The first chapter: a third chapter's line in the store stays out until it is reached.
      {"first chapter", "0_0", 3, 0, true, {{0, 0, 1}, {0, 0, 3}}, {0}, 0},
      {"second chapter at its start", "1_0", 0, 0, true, {{0, 0, 1}, {0, 0, 3}}, {0}, 0},
      // Read to the end once (the end put the progress back to the start): the whole case.
      {"after the end", "0_0", 0, 1, true,
       {{0, 0, 1}, {0, 0, 3}, {1, 0, 1}, {1, 0, 3}, {2, 0, 1}, {2, 0, 2}, {2, 0, 3}}, {0, 1, 2}, 0},
  };
  for (const SavedCase& c : cases) {
    SCOPED_TRACE(c.name);
    StartFrom(c);
    TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
    ASSERT_TRUE(UI().IsDialogOpen("ClueDialog"));
    EXPECT_EQ(notebook->Shown(), c.found);
    EXPECT_EQ(notebook->ShownChapters(), c.chapters);
    for (size_t k = 0; k < c.chapters.size(); ++k) {
      EXPECT_EQ(notebook->ChapterOpen(k), c.chapters[k] == c.open) << k;
      EXPECT_TRUE(notebook->Heading(k)->ActiveInHierarchy());
    }
    // A folded chapter shows its heading only; the open one its clues.
    for (size_t i = 0; i < c.found.size(); ++i)
      EXPECT_EQ(notebook->Row(i)->ActiveInHierarchy(), c.found[i].chapter == c.open) << i;
  }
}

TEST_F(CaseNotebookTest, AFoldedChapterOpensWithATapAndALongCaseScrolls) {
  reading::SetLargeText(prefs.get(), true);  // tall rows, as a reader with large text has them
  StartFrom({"third chapter", "2_0", 3, 0, false, {}, {}, 2});
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  ASSERT_EQ(notebook->ShownChapters(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(notebook->HeadingText(0), "▶ 第一章　嵐の洋館　（2）");
  EXPECT_EQ(notebook->HeadingText(2), "▼ 第三章　月読の真実　（2）");
  EXPECT_EQ(notebook->RowText(0), "<color=#FF0000>朝霧 ハヤト</color>\n章1の手がかり一。");
  const float folded = notebook->_content->Size().y;
  // The first chapter's heading: its two clues open under it, in story order.
  TapAndSettle(notebook->Heading(0));
  EXPECT_TRUE(notebook->ChapterOpen(0));
  EXPECT_EQ(notebook->HeadingText(0), "▼ 第一章　嵐の洋館　（2）");
  EXPECT_TRUE(notebook->Row(0)->ActiveInHierarchy());
  EXPECT_TRUE(notebook->Row(1)->ActiveInHierarchy());
  EXPECT_FALSE(notebook->Row(2)->ActiveInHierarchy()) << "the second chapter stays folded";
  EXPECT_GT(notebook->Row(0)->anchoredPosition().y, notebook->Heading(1)->anchoredPosition().y)
      << "chapter 1's clues come before chapter 2's heading";
  EXPECT_GT(notebook->_content->Size().y, folded);
  // Every chapter open: more than the list shows at once, so it scrolls to the last clue.
  TapAndSettle(notebook->Heading(1));
  ASSERT_GT(notebook->_content->Size().y, notebook->_list->GetNode()->Size().y);
  notebook->_list->SetVerticalNormalizedPosition(0);
  Step();
  EXPECT_NEAR(notebook->_list->NormalizedPosition().y, 0.f, 1e-4);
  // A clue of the first chapter, looked up: the backlog recalls it, and back in the notebook
  // the folds are as the player left them.
  notebook->_list->SetVerticalNormalizedPosition(1);
  Step();
  TapAndSettle(notebook->Row(0));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  EXPECT_NE(log->ShownText().find("章1の手がかり一。"), std::string::npos);
  TapAndSettle(Find("Dialogs/LogDialog/btn_close"));
  ASSERT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_TRUE(notebook->ChapterOpen(0));
  EXPECT_TRUE(notebook->ChapterOpen(1));
  // A tap on an open heading folds it again.
  TapAndSettle(notebook->Heading(0));
  EXPECT_FALSE(notebook->ChapterOpen(0));
  EXPECT_FALSE(notebook->Row(0)->ActiveInHierarchy());
  // Closed and opened again: the chapter being read open, the others folded.
  TapAndSettle(Find("Dialogs/ClueDialog/btn_close"));
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  EXPECT_FALSE(notebook->ChapterOpen(1));
  EXPECT_TRUE(notebook->ChapterOpen(2));
}

// A clue the saved progress found (never written in by this store) is marked in the backlog that
// recalls it, and its mark takes it out of the notebook as any other.
TEST_F(CaseNotebookTest, AClueFoundByTheProgressAloneCanBeTakenOut) {
  StartFrom({"third chapter", "2_0", 0, 0, false, {}, {}, 2});
  ASSERT_TRUE(clues::Load(scene.get()).Records().empty());
  TapAndSettle(Find("Layers/NovelLayer/btn_clue"));
  TapAndSettle(notebook->Heading(0));
  TapAndSettle(notebook->Row(0));
  ASSERT_TRUE(UI().IsDialogOpen("LogDialog"));
  ASSERT_EQ(log->RowPlace(log->FocusedRow()), (CluePlace{0, 0, 1}));
  EXPECT_TRUE(log->RowMarked(log->FocusedRow()));
  Tap(log->RowMark(log->FocusedRow()));
  EXPECT_FALSE(log->RowMarked(log->FocusedRow()));
  EXPECT_FALSE(clues::Has(scene.get(), {0, 0, 1}));
  TapAndSettle(Find("Dialogs/LogDialog/btn_close"));
  ASSERT_TRUE(UI().IsDialogOpen("ClueDialog"));
  EXPECT_EQ(notebook->Shown(), (std::vector<CluePlace>{{0, 0, 3}, {1, 0, 1}, {1, 0, 3}}));
  // Taken out, it stays out through a relaunch on the same store.
  ShutDown();
  Boot();
  Launch(CaseStory());
  GM().LoadLastPlayedData();
  EXPECT_FALSE(clues::Has(scene.get(), {0, 0, 1}));
  EXPECT_TRUE(clues::Has(scene.get(), {0, 0, 3}));
}

}  // namespace
}  // namespace nz::test
