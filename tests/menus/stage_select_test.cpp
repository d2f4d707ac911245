// The chapter and section list: which items are shown for a given furthest position, the list
// built once, the timed start of a section with its ignored second tap, and the two back buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/scene.h"
#include "menus/stage_select_layer.h"
#include "menus_fixture.h"
#include "state/pref_keys.h"
#include "state/records.h"

namespace nz::test {
namespace {

// One step of the harness clock, used below as the unit of timing tolerance.
constexpr double kFrame = 1.0 / 60.0;

// Four chapters: 3 sections, 4 sections, none, 1 section.
std::string ListContent() {
  // Names are pasted into the JSON unescaped, so they must not hold quotes or backslashes. The ids
  // run from 1 to 8 across all chapters, while the list items are named by chapter and section
  // index, both from 0: id 7, "B-4", is item "1_3".
  auto section = [](int id, const std::string& name) {
    return R"({"section_id":)" + std::to_string(id) + R"(,"section_name":")" + name +
           R"(","talk":[{"id":1,"text":"…"}]})";
  };
  std::string c0 = section(1, "A-1") + "," + section(2, "A-2") + "," + section(3, "A-3");
  std::string c1 = section(4, "B-1") + "," + section(5, "B-2") + "," + section(6, "B-3") + "," +
                   section(7, "B-4");
  std::string c3 = section(8, "D-1");
  return R"({"data_android":[{"chapter_name":"第一章","section":[)" + c0 +
         R"(]},{"chapter_name":"第二章","section":[)" + c1 +
         R"(]},{"chapter_name":"第三章","section":[]},{"chapter_name":"第四章","section":[)" + c3 +
         R"(]}],"status":{},"status_android":{}})";
}

struct ListScene {
  MenuScene m{""};
  ListScene() {
    m.S().Services().contentUrl = WriteContent(m.dir, ListContent());
    EXPECT_TRUE(m.Start());
    EXPECT_TRUE(m.WaitForContent());
  }
  Node* Content() { return m.Find("Layers/StageSelectLayer/ScrollView/Viewport/Content"); }
  StageSelectLayer* Layer() {
    return m.Find("Layers/StageSelectLayer")->GetComponent<StageSelectLayer>();
  }
  void Enter(int chapter, int section, bool allCleared) {
    Record<StoryPlace>(m.GM()).LastPlayedChapter = chapter;
    Record<StoryPlace>(m.GM()).LastPlayedSection = section;
    m.prefs->SetInt(pref_key::ALL_CLEARED, allCleared ? 1 : 0);
    m.Layers().SetLayer("StageSelectLayer");
    m.Step();
  }
  std::vector<std::string> Visible() {
    std::vector<std::string> out;
    for (auto& ch : Content()->Children())
      if (ch->ActiveSelf()) out.push_back(ch->Name());
    return out;
  }
};

struct VisibilityCase {
  // Becomes the end of the test's name, where gtest accepts only letters, digits and underscores.
  const char* name;
  int chapter, section;
  bool allCleared;
  std::vector<std::string> visible;
};

class ChapterListVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(ChapterListVisibility, ShowsEverythingUpToTheFurthestSection) {
  const VisibilityCase& c = GetParam();
  // Each case builds a scene of its own, so no list or preference carries over from the case
  // before.
  ListScene s;
  s.Enter(c.chapter, c.section, c.allCleared);
  EXPECT_EQ(s.Visible(), c.visible);
}

// A lone number is a chapter's item and "c_s" is a section in it: 4 chapters and 3 + 4 + 0 + 1
// sections make 12 items.
const std::vector<std::string> kAll = {"0",   "0_0", "0_1", "0_2", "1", "1_0",
                                       "1_1", "1_2", "1_3", "2",   "3", "3_0"};

// LastPlayed1_2 shows chapter 0 whole but stops before "1_3" and "2". AllClearedShowsAll has the
// same position as FirstLaunch, so the flag alone takes the list from 2 items to 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChapterListVisibility,
    ::testing::Values(
        VisibilityCase{"FirstLaunch", 0, 0, false, {"0", "0_0"}},
        VisibilityCase{
            "LastPlayed1_2", 1, 2, false, {"0", "0_0", "0_1", "0_2", "1", "1_0", "1_1", "1_2"}},
        // Chapter 2 has no sections: its item alone, and chapter 3 opens after it.
        VisibilityCase{
            "ChapterWithoutSections",
            3,
            0,
            false,
            {"0", "0_0", "0_1", "0_2", "1", "1_0", "1_1", "1_2", "1_3", "2", "3", "3_0"}},
        VisibilityCase{"AllClearedShowsAll", 0, 0, true, kAll}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChapterList, BuiltOnceAndRefreshedOnEveryEntry) {
  ListScene s;
  s.Enter(0, 0, false);
  size_t items = s.Content()->ChildCount();
  // Only two items are visible at position 0, 0, but all 12 exist: entering the list switches them
  // on and off rather than creating them.
  EXPECT_EQ(items, kAll.size());
  // Texts come from the content.
  EXPECT_EQ(s.Content()->Find("1/Bg/chapter_text")->GetComponent<Text>()->text, "第二章");
  // "1_3" is hidden at this position, and its text has been filled in all the same.
  EXPECT_EQ(s.Content()->Find("1_3/Button/section_text")->GetComponent<Text>()->text, "B-4");

  s.m.Layers().SetLayer("TopLayer");
  s.m.Step();
  // Coming back further along must show more of the same items: the whole of chapter 0, then "1"
  // and "1_0".
  s.Enter(1, 0, false);
  EXPECT_EQ(s.Content()->ChildCount(), items) << "the items are made once";
  EXPECT_EQ(s.Visible(), (std::vector<std::string>{"0", "0_0", "0_1", "0_2", "1", "1_0"}));
}

TEST(ChapterList, EntryPausesTheMusicAndSetsTheHeaderBack) {
  ListScene s;
  // The music has to be playing before the list is entered, or there would be no track for the
  // pause event to name.
  s.m.S().FindComponent<SoundManager>()->PlayBGM("yakata");
  s.Enter(0, 0, false);
  EXPECT_EQ(s.m.CountEvents("bgm_pause", "name", "yakata"), 1);
  // The header's back button leads to the title.
  s.m.GM();
  // Calls the button's handler directly instead of tapping its node, so this does not depend on
  // the button being on screen.
  UIManager::Instance()->GetHeader()->OnPointerClickBtnBack();
  ASSERT_TRUE(s.m.RunUntil([&] { return s.m.Layers().LayerNanme() == "TopLayer"; }, 2.0));
  EXPECT_GE(s.m.CountEvents("se", "id", "modoru"), 1);
}

// Reached with the header, as the story's back button does: one back (the list's own, to the
// scene the player came from) and one gear (the header's) on screen. The next screen with the
// header has the header's back again.
TEST(ChapterList, OneBackAndOneGearOnScreen) {
  ListScene s;
  s.m.Layers().SetLayer("NovelLayer");
  s.m.Step();
  s.m.Layers().ChangeLayer("StageSelectLayer", true);
  // Half a second lets the layer change finish before anything is checked.
  s.m.RunTo(s.m.Now() + 0.5);
  ASSERT_EQ(s.m.Layers().LayerNanme(), "StageSelectLayer");
  ASSERT_TRUE(UIManager::Instance()->IsHeaderShown());
  // A path that is not found counts as not shown. Activity is taken through the hierarchy, so a
  // button under a hidden parent is not shown either.
  auto shown = [&](const char* path) {
    Node* n = s.m.Find(path);
    return n && n->ActiveInHierarchy();
  };
  EXPECT_TRUE(shown("Layers/StageSelectLayer/btn_back"));
  EXPECT_FALSE(shown("Header/btn_back"));
  EXPECT_TRUE(shown("Header/btn_config"));
  EXPECT_FALSE(shown("Layers/StageSelectLayer/btn_setting"));
  EXPECT_FALSE(shown("Layers/StageSelectLayer/setting_label"));
  for (const char* other : {"Header/btn_list", "Header/btn_special", "Header/btn_Q"})
    EXPECT_TRUE(shown(other)) << other;
  // The gear still opens the settings from here.
  s.m.Tap(s.m.Find("Header/btn_config"));
  EXPECT_TRUE(UIManager::Instance()->IsDialogOpen("ConfigDialog"));

  s.m.Layers().ChangeLayer("NextLayer", true);
  s.m.RunTo(s.m.Now() + 0.5);
  EXPECT_TRUE(shown("Header/btn_back")) << "other screens keep the header's back";
}

TEST(ChapterList, SectionTapStartsTheStoryAfterThreeQuartersOfASecond) {
  ListScene s;
  s.Enter(1, 2, false);
  Node* item = s.Content()->Find("1_1/Button");
  double tapped = s.m.Tap(item);
  EXPECT_EQ(s.m.CountEvents("se", "id", "kettei"), 1);
  EXPECT_TRUE(s.Layer()->IsClicked());
  // A second tap in the transition, on another section, is ignored.
  s.m.RunTo(tapped + 0.3);
  s.m.Tap(s.Content()->Find("0_2/Button"));
  ASSERT_TRUE(s.m.RunUntil([&] { return s.m.LayerEnteredAt("NovelLayer") >= 0; }, 2.0));
  EXPECT_NEAR(s.m.LayerEnteredAt("NovelLayer") - tapped, 0.75, 1.5 * kFrame);
  EXPECT_EQ(s.m.CountEvents("se", "id", "kettei"), 1);
  EXPECT_EQ(s.m.CountEvents("layer", "name", "NovelLayer"), 1);
  EXPECT_EQ(Record<StoryPlace>(s.m.GM()).SelectedChapter, 1);
  EXPECT_EQ(Record<StoryPlace>(s.m.GM()).CurrentSection, 1);
  EXPECT_EQ(Record<StoryPlace>(s.m.GM()).CurrentTalk, 0);
  EXPECT_FALSE(Record<Progress>(s.m.GM()).IsRetry);
  EXPECT_FALSE(s.Layer()->IsClicked()) << "free again once the story is on";
  EXPECT_FALSE(UIManager::Instance()->IsHeaderShown());
}

TEST(ChapterList, ReturnButtonGoesBackToTheStoryOrThePuzzle) {
  for (const char* from : {"NovelLayer", "PlayLayer", "TopLayer"}) {
    // A new scene for each origin starts the trace empty, so the count of one "modoru" sound holds
    // for every pass.
    ListScene s;
    s.m.Layers().SetLayer(from);
    s.m.Step();
    s.Enter(0, 0, false);
    s.m.Tap(s.m.Find("Layers/StageSelectLayer/btn_back"));
    // Only the story is returned to by name. Coming from the title, which is neither story nor
    // puzzle, also leads to PlayLayer.
    std::string expect = std::string(from) == "NovelLayer" ? "NovelLayer" : "PlayLayer";
    // Checked straight after the tap with no waiting: this button changes the layer without the
    // 0.75 s delay of a section tap.
    EXPECT_EQ(s.m.Layers().LayerNanme(), expect) << "from " << from;
    EXPECT_EQ(s.m.CountEvents("se", "id", "modoru"), 1);
  }
}

// A puzzle screen of another kind of talk, left for the list by its own back button.
int gAskedAgain = 0;
class OtherPuzzleLayer : public LayerBase, public IQuestionScreen {
  NZ_COMPONENT(OtherPuzzleLayer)
 public:
  void DoShowQuestion() override { ++gAskedAgain; }
};
NZ_REGISTER_COMPONENT(OtherPuzzleLayer);

TEST(ChapterList, ReturnButtonGoesBackToAnyKindOfPuzzleScreen) {
  gAskedAgain = 0;
  MenuScene m{""};
  m.S().Services().contentUrl = WriteContent(m.dir, ListContent());
  ASSERT_TRUE(m.LoadSceneFile(AssetsDir() + "/scenes/main.json"));
  // One more screen in the table, as a new kind of puzzle adds one.
  Node* n = m.Find("Layers")->CreateChild("OtherPuzzleLayer");
  n->SetActive(false);
  n->AddComponent<OtherPuzzleLayer>();
  LayerManager::Instance()->_layers.push_back(n);
  m.Step();
  ASSERT_TRUE(m.WaitForContent());
  auto& lm = m.Layers();
  lm.SetLayer("OtherPuzzleLayer");
  m.Step();
  lm.ChangeLayer(ScreenId::StageSelect, true);
  ASSERT_TRUE(m.RunUntil([&] { return lm.CurrentScreen() == ScreenId::StageSelect; }, 1.0));
  m.Tap(m.Find("Layers/StageSelectLayer/btn_back"));
  EXPECT_EQ(lm.LayerNanme(), "OtherPuzzleLayer");
  EXPECT_EQ(gAskedAgain, 0) << "resumed, not asked again";
  EXPECT_TRUE(n->ActiveSelf());
}

}  // namespace
}  // namespace nz::test
