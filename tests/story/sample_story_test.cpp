// The bundled story as a reader meets it: every line stays on screen until the tap, however the
// talk is staged (an enlargement, a pop-in and a pause move on by themselves, so they carry no
// line of their own).
#include "engine/files.h"
#include "state/records.h"
#include "story/talk_kinds.h"
#include "story_fixture.h"

namespace nz::test {
namespace {

class SampleStoryTest : public StoryTest {
 protected:
  void UseStoryContent() override {
    auto text = ReadFile(SourceDir() + "/content/nazotoki.json");
    ASSERT_TRUE(text.has_value());
    UseContentText(*text);
  }
  const StoryPlace& Place() { return Record<StoryPlace>(GM()); }
};

// 1-1 opens on the rainy road drifting large, and then its first line, which waits for the tap.
TEST_F(SampleStoryTest, TheFirstLineWaitsForTheTap) {
  const std::string first = "十一月の終わり。山あいの道を、冷たい雨が叩いていた。";
  Enter(0, 0, 0);
  const double entered = Now();
  ASSERT_TRUE(RunUntil([&] { return ShownText() == first; }, 10.0)) << "the line never came";
  const double shown = Now();
  // The enlargement has had its 2.75 s, then the line is typed out.
  EXPECT_GE(shown - entered, 2.75);
  Run(10.0);
  EXPECT_EQ(novel->CurrentTalkData().Text, first) << "moved on by itself";
  EXPECT_EQ(ShownText(), first);
  EXPECT_TRUE(Find("Layers/NovelLayer/ChatBox")->ActiveSelf());
  EXPECT_EQ(Place().CurrentTalk, 1);
  Tap(Find("Layers/NovelLayer/NextButton"));
  EXPECT_EQ(novel->CurrentTalkData().Text, "ハヤトくん、バス、本当にもう来ないの……？");
  EXPECT_EQ(Count("se", "id", "se_rain"), 1) << "the rain falls once, as the road appears";
  EXPECT_EQ(Count("bgm", "name", "arashi"), 1);
  // The enlargement had no line, so the backlog holds no empty row for it.
  const auto& log = Place().LogData;
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "\n<color=#9f9f9f>" + first + "</color>\n");
}

// Entered at any line of the story (as the writer's desk and a resume do), the line is still
// the one on screen four seconds on without a tap (longer than any staging that moves on).
TEST_F(SampleStoryTest, NoLineMovesOnByItself) {
  const auto& chapters = RemoteDataManager::GetData();
  int lines = 0;
  for (size_t c = 0; c < chapters.size(); ++c)
    for (size_t s = 0; s < chapters[c].Sections.size(); ++s)
      for (size_t t = 0; t < chapters[c].Sections[s].Talks.size(); ++t) {
        const Talk& talk = chapters[c].Sections[s].Talks[t];
        // Choices, puzzles and endings are other screens' waits.
        if (talk.Text.empty() || !talk.Status.empty() || !talk.Type.empty()) continue;
        ++lines;
        Enter(static_cast<int>(c), static_cast<int>(s), static_cast<int>(t));
        Run(4.0);
        EXPECT_EQ(Place().SelectedChapter, static_cast<int>(c)) << talk.Text;
        EXPECT_EQ(Place().CurrentSection, static_cast<int>(s)) << talk.Text;
        EXPECT_EQ(Place().CurrentTalk, static_cast<int>(t)) << talk.Text;
      }
  EXPECT_GT(lines, 150);
}

}  // namespace
}  // namespace nz::test
