// The story read again while the game runs: each saved change of the story file, with where the
// player stands afterwards and what the screen shows; and the story opened at a given talk.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "content/content_reader.h"
#include "desk/story_watch.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "puzzle/play_layer.h"
#include "../common/game_harness.h"

namespace nz::test {
namespace {

namespace fs = std::filesystem;

nlohmann::json Talk(int id, const std::string& text, const std::string& bg = "bg_hall") {
  return {{"id", id}, {"text", text}, {"speaker", "ミオ"}, {"back_image", bg}, {"bgm", ""}};
}

nlohmann::json Story() {
  nlohmann::json first = Talk(1, "嵐の夜だった。");
  first["bgm"] = "arashi";
  nlohmann::json s1 = {{"section_id", 1}, {"section_name", "1-1 訪問者"},
                       {"talk", {first, Talk(2, "誰かが扉を叩く。"), Talk(3, "開けてみよう。"),
                                 Talk(4, "冷たい風。")}}};
  nlohmann::json s2 = {{"section_id", 2}, {"section_name", "1-2 時計"},
                       {"talk", {Talk(5, "時計が止まっている。"),
                                 {{"id", 6}, {"type", "etoki"}, {"illust", "puzzle_clocks"},
                                  {"question", "止まった時計は？"}, {"hint", "振り子"},
                                  {"answer_x", 300}, {"answer_y", 400}, {"answer_w", 120},
                                  {"answer_h", 120}}}}};
  return {{"status", nlohmann::json::object()},
          {"status_android", nlohmann::json::object()},
          {"data_android", {{{"chapter_name", "第一章"}, {"section", {s1, s2}}}}}};
}

// The game's assets, copied once so a test may change a picture the story names.
class AssetsCopy {
 public:
  AssetsCopy() {
    fs::copy(SourceDir() + "/assets", _dir / "assets", fs::copy_options::recursive);
    const char* was = std::getenv("NZ_SOURCE_DIR");
    _was = was ? was : "";
    _had = was != nullptr;
    setenv("NZ_SOURCE_DIR", _dir.Path().c_str(), 1);
  }
  ~AssetsCopy() {
    if (_had) {
      setenv("NZ_SOURCE_DIR", _was.c_str(), 1);
    } else {
      unsetenv("NZ_SOURCE_DIR");
    }
  }
  std::string Assets() const { return _dir / "assets"; }

 private:
  TempDir _dir{"nz_desk_assets"};
  std::string _was;
  bool _had = false;
};

class Desk : public GameHarness, public ::testing::Test {
 protected:
  void SetUp() override {
    story = Story();
    UseContent(story);
    file = dataDir + "/content.json";
    ASSERT_TRUE(LoadSceneFile(AssetsDir() + "/scenes/main.json"));
    ASSERT_TRUE(WaitForContent([] { return RemoteDataManager::IsDone(); }));
    ASSERT_TRUE(RunUntil([&] { return LayerName() == "TopLayer"; }, 3.0));
    EnterStory(0, 0, 1);
    RunFor(1.0);
    ASSERT_EQ(ShownText(), "誰かが扉を叩く。");
    watch = std::make_unique<StoryWatch>(*scene, "file://" + file);
    bgmBefore = static_cast<int>(Events("bgm").size());
  }

  // Saves the file as an editor does; the clock on disk is moved on so that a save within the
  // file system's timestamp step is still a change.
  void Save(const std::string& text) {
    auto stamp = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::clock::now();
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(file, stamp + std::chrono::seconds(1));
  }
  // Polls frame by frame until the watch has read the file again (a generous bound), then lets
  // the talk be typed out.
  bool SaveAndWait(const std::string& text) {
    const int before = watch->Reloads();
    Save(text);
    for (int frame = 0; frame < 600 && watch->Reloads() == before; ++frame) {
      watch->Poll();
      Step();
    }
    if (watch->Reloads() == before) return false;
    RunFor(1.0);
    return true;
  }
  StoryPosition Where() {
    const StoryPlace& place = scene->Record<StoryPlace>();
    return {place.SelectedChapter, place.CurrentSection, place.CurrentTalk};
  }
  std::string ShownText() {
    Node* n = Find("Layers/NovelLayer/ChatBox/CharacterText");
    return n ? n->GetComponent<Text>()->text : "";
  }
  std::string FaultShown() {
    Node* n = Find(std::string(StoryWatch::kFaultNode) + "/label");
    return n && n->ActiveInHierarchy() ? n->GetComponent<Text>()->text : "";
  }

  nlohmann::json story;
  std::string file;
  std::unique_ptr<StoryWatch> watch;
  int bgmBefore = 0;
};

auto& Talks(nlohmann::json& story, int section) {
  return story["data_android"][0]["section"][section]["talk"];
}

struct ReloadCase {
  const char* name;
  std::function<std::string(nlohmann::json&)> edit;  // the saved text
  StoryPosition at;
  std::string shown;      // the line on screen afterwards
  bool moved;             // the reload says the player was moved
  std::string faultHas;   // "" when the file read
};

void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }

class Reload : public Desk, public ::testing::WithParamInterface<ReloadCase> {};

const ReloadCase kCases[] = {
    {"TextChangedOnTheCurrentTalk",
     [](nlohmann::json& s) {
       Talks(s, 0)[1]["text"] = "誰かが、強く扉を叩く。";
       return s.dump(1);
     },
     {0, 0, 1}, "誰かが、強く扉を叩く。", false, ""},
    {"CurrentTalkRemovedFallsBackToTheOneBefore",
     [](nlohmann::json& s) {
       Talks(s, 0).erase(1);
       for (auto& t : Talks(s, 0)) t["id"] = t["id"].get<int>() > 2 ? t["id"].get<int>() - 1 : 1;
       return s.dump(1);
     },
     {0, 0, 0}, "嵐の夜だった。", true, ""},
    {"SectionAddedBeforeKeepsTheSectionAndTalk",
     [](nlohmann::json& s) {
       nlohmann::json added = {{"section_id", 9}, {"section_name", "1-0 序"},
                               {"talk", {Talk(1, "前書き。"), Talk(2, "もう一行。")}}};
       auto& secs = s["data_android"][0]["section"];
       secs.insert(secs.begin(), added);
       // Ids are numbered through the chapter afresh, as the story script writes them.
       int id = 1;
       for (auto& sec : secs)
         for (auto& t : sec["talk"]) t["id"] = id++;
       return s.dump(1);
     },
     {0, 1, 1}, "誰かが扉を叩く。", false, ""},
    {"SyntaxFaultKeepsTheStoryAndShowsWhere",
     [](nlohmann::json& s) {
       std::string text = s.dump(1);
       text.insert(text.find("\"誰かが"), ",");  // a stray comma on the talk's line
       return text;
     },
     {0, 0, 1}, "誰かが扉を叩く。", false, "content.json:"},
};

TEST_P(Reload, PlayerStaysAndTheScreenIsRebuilt) {
  const ReloadCase& c = GetParam();
  const std::string bgm = scene->FindComponent<SoundManager>()->CurrentBGM;
  ASSERT_TRUE(SaveAndWait(c.edit(story))) << "the change was not seen";
  EXPECT_EQ(Where(), c.at);
  EXPECT_EQ(LayerName(), "NovelLayer");
  EXPECT_EQ(ShownText(), c.shown);
  EXPECT_EQ(!watch->Moved().empty(), c.moved) << watch->Moved();
  if (c.faultHas.empty()) {
    EXPECT_EQ(FaultShown(), "");
    EXPECT_EQ(watch->Fault(), "");
  } else {
    EXPECT_NE(FaultShown().find(c.faultHas), std::string::npos) << FaultShown();
  }
  // The music goes on as it was: nothing started again.
  EXPECT_EQ(scene->FindComponent<SoundManager>()->CurrentBGM, bgm);
  EXPECT_EQ(static_cast<int>(Events("bgm").size()), bgmBefore);
}

INSTANTIATE_TEST_SUITE_P(Desk, Reload, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Desk, AFaultStaysOnScreenWithItsLineAndColumnUntilTheSaveThatMendsIt) {
  std::string broken = story.dump(1);
  const size_t at = broken.find("\"開けて");
  broken.insert(at, "}");
  int line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    if (broken[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  ASSERT_TRUE(SaveAndWait(broken));
  const std::string where = ":" + std::to_string(line) + ":" + std::to_string(column) + ":";
  EXPECT_NE(FaultShown().find(where), std::string::npos) << FaultShown() << " wants " << where;
  // The old story plays on under the banner: the next tap goes to its next line.
  Tap(Find("Layers/NovelLayer/NextButton"));
  RunFor(1.0);
  EXPECT_EQ(ShownText(), "開けてみよう。");
  EXPECT_NE(FaultShown(), "");
  // Saving it mended takes the banner away and reads the new words.
  Talks(story, 0)[2]["text"] = "そっと開けてみよう。";
  ASSERT_TRUE(SaveAndWait(story.dump(1)));
  EXPECT_EQ(FaultShown(), "");
  EXPECT_EQ(Where(), (StoryPosition{0, 0, 2}));
  EXPECT_EQ(ShownText(), "そっと開けてみよう。");
}

TEST_F(Desk, AFileCaughtHalfWrittenIsReadAgainBeforeItCountsAsAFault) {
  const std::string whole = story.dump(1);
  // The editor has written half of it this very moment.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  fs::last_write_time(file, fs::file_time_type::clock::now());
  for (int i = 0; i < 3; ++i) {
    watch->Poll();
    Step();
  }
  EXPECT_EQ(watch->Reloads(), 0);
  EXPECT_EQ(FaultShown(), "");
  // It stays cut short: once it has stood still it is the writer's fault, shown.
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::seconds(2));
  watch->Poll();
  EXPECT_EQ(watch->Reloads(), 1);
  EXPECT_NE(FaultShown(), "");
  // The rest of it arrives.
  ASSERT_TRUE(SaveAndWait(whole + "\n"));
  EXPECT_EQ(FaultShown(), "");
  EXPECT_EQ(Where(), (StoryPosition{0, 0, 1}));
}

TEST_F(Desk, OnThePuzzleTheRegionIsFittedAgainAndThePuzzleGoesOn) {
  EnterStory(0, 1, 1);
  ASSERT_TRUE(RunUntil([&] { return LayerName() == "PlayLayer"; }, 6.0));
  RunFor(3.0);  // the question shown and closed by itself or not: the gate is what it is
  auto* play = scene->FindComponent<PlayLayer>();
  ASSERT_NE(play, nullptr);
  const Rect before = play->AnswerTouchTarget();
  const bool playing = scene->Record<PlayGate>().isPlaying;
  Talks(story, 1)[1]["answer_x"] = 400;
  ASSERT_TRUE(SaveAndWait(story.dump(1)));
  EXPECT_EQ(LayerName(), "PlayLayer");
  EXPECT_EQ(Where(), (StoryPosition{0, 1, 1}));
  const Rect after = play->AnswerTouchTarget();
  EXPECT_FLOAT_EQ(after.x - before.x, 100.f);  // the picture is 750 across: a pixel a unit
  EXPECT_FLOAT_EQ(after.w, before.w);
  EXPECT_EQ(scene->Record<PlayGate>().isPlaying, playing);
}

TEST_F(Desk, ASaveThatChangesNothingIsNotAReload) {
  Save(story.dump());  // the same text the game read
  for (int i = 0; i < 10; ++i) {
    watch->Poll();
    Step();
  }
  EXPECT_EQ(watch->Reloads(), 0);
  EXPECT_TRUE(Events("story_reload").empty());
}

// The story on a copy of the assets (made before the game starts), so the picture it names can
// be saved over.
class DeskPicture : public AssetsCopy, public Desk {};

TEST_F(DeskPicture, APictureSavedOverIsShownAtOnce) {
  Node* stage = Find("Layers/NovelLayer/StageImage");
  ASSERT_NE(stage, nullptr);
  Image* img = stage->GetComponent<Image>();
  ASSERT_TRUE(img && img->sprite);
  EXPECT_EQ(img->sprite->height, 1334);
  const std::string pic = Assets() + "/illust/stage/bg_hall.png";
  auto stamp = fs::last_write_time(pic);
  fs::copy_file(Assets() + "/illust/stage/puzzle_books.png", pic,
                fs::copy_options::overwrite_existing);
  fs::last_write_time(pic, stamp + std::chrono::seconds(1));
  bool seen = false;
  for (int frame = 0; frame < 600 && !seen; ++frame) {
    watch->Poll();
    Step();
    seen = Count("asset_reload", "path", "illust/stage/bg_hall") > 0;
  }
  ASSERT_TRUE(seen);
  // The same sprite, filled from the new file: the image on screen has its size now.
  EXPECT_EQ(img->sprite->height, 935);
  EXPECT_EQ(stage->GetComponent<Image>()->sprite, img->sprite);
  EXPECT_EQ((StoryPosition{scene->Record<StoryPlace>().SelectedChapter,
                           scene->Record<StoryPlace>().CurrentSection,
                           scene->Record<StoryPlace>().CurrentTalk}),
            (StoryPosition{0, 0, 1}));
}

struct StartCase {
  const char* text;
  bool parses, inStory;
  const char* why;  // part of the reason given
};

TEST(StartAt, GoodAndBadPositions) {
  nlohmann::json story = Story();
  RemoteData data;
  ASSERT_TRUE(ReadRemoteData(story.dump(), data));
  const StartCase cases[] = {
      {"1-1-1", true, true, ""},        {"1-2-1", true, true, ""},
      {"1-1-4", true, true, ""},        {"1-1-5", true, false, "has 4 talks, not 5"},
      {"1-3-1", true, false, "has 2 sections, not 3"},
      {"2-1-1", true, false, "has 1 chapters, not 2"},
      {"0-1-1", false, false, "counted from 1"}, {"1-1", false, false, "CHAPTER-SECTION-TALK"},
      {"1-1-1x", false, false, "CHAPTER-SECTION-TALK"}, {"a-b-c", false, false, "not"},
  };
  for (const auto& c : cases) {
    StoryPosition pos;
    std::string why;
    bool parsed = ParseStartAt(c.text, pos, &why);
    EXPECT_EQ(parsed, c.parses) << c.text;
    if (parsed) {
      EXPECT_EQ(StartAtInStory(data.Chapters(), pos, &why), c.inStory) << c.text;
    }
    EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

TEST(StartAt, OpensTheStoryAtTheTalkOnceTheTitleIsUp) {
  GameHarness g;
  g.UseContent(Story());
  ASSERT_TRUE(g.LoadSceneFile(AssetsDir() + "/scenes/main.json"));
  StartAt start(*g.scene, {0, 1, 0});
  ASSERT_TRUE(g.WaitForContent([&] { return start.Poll(); }, 5.0));
  EXPECT_TRUE(start.Entered());
  g.RunFor(1.0);
  EXPECT_EQ(g.LayerName(), "NovelLayer");
  Node* n = g.Find("Layers/NovelLayer/ChatBox/CharacterText");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->GetComponent<Text>()->text, "時計が止まっている。");
  // Nothing after it takes the player elsewhere: the title was already up.
  g.RunFor(3.0);
  EXPECT_EQ(g.LayerName(), "NovelLayer");
}

}  // namespace
}  // namespace nz::test
