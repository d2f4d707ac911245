#pragma once
// The game scene (assets/scenes/main.json) with its real puzzle screen and a small content file of
// puzzles, on the game harness (headless platform, private data directory, fixed 1/60 s clock).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/remote_data_manager.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "platform/headless/headless.h"
#include "puzzle/pinch_scaling_manager.h"
#include "puzzle/play_dialogs.h"
#include "puzzle/play_layer.h"
#include "state/game_manager.h"
#include "ui/dialog.h"
#include "ui/layer.h"
#include "ui/model_manager.h"
#include "../common/game_harness.h"

namespace nz::test {

// Talks of the fixture's one section, by index.
enum FixtureTalk {
  kFootprint = 1,  // puzzle_footprint (750 x 935), region centred on (200, 300), 100 x 80
  kNoIllust = 2,   // no "illust": keeps the previous picture
  kMissing = 3,    // a picture that does not exist
  kClocks = 4,     // puzzle_clocks, a long question
};
constexpr int kRegionX = 200, kRegionY = 300, kRegionW = 100, kRegionH = 80;
inline const char* kShareLink = "https://example.com/review";

inline nlohmann::json FixtureContent() {
  using J = nlohmann::json;
  auto etoki = [](int id, J extra) {
    J t = {{"id", id}, {"text", ""}, {"type", "etoki"}};
    for (auto& [k, v] : extra.items()) t[k] = v;
    return t;
  };
  std::string longQuestion;
  for (int i = 0; i < 30; ++i) longQuestion += "とても長い問題文が続きます。";
  J talks = J::array({
      {{"id", 1}, {"text", "はじまり"}},
      etoki(2, {{"illust", "puzzle_footprint.png"},
                {"question", "足跡はどこ？"},
                {"answer_x", kRegionX},
                {"answer_y", kRegionY},
                {"answer_w", kRegionW},
                {"answer_h", kRegionH}}),
      etoki(3, {{"question", "二問目"},
                {"answer_x", 301},
                {"answer_y", 135},
                {"answer_w", 51},
                {"answer_h", 40}}),
      etoki(4, {{"illust", "no_such_picture.png"},
                {"question", "絵のない問題"},
                {"answer_x", 100},
                {"answer_y", 200},
                {"answer_w", 21},
                {"answer_h", 11}}),
      etoki(5, {{"illust", "puzzle_clocks"},
                {"question", longQuestion},
                {"answer_x", 100},
                {"answer_y", 500},
                {"answer_w", 21},
                {"answer_h", 41}}),
  });
  J section = {{"section_id", 1}, {"section_name", "1-1 謎"}, {"talk", talks}};
  J chapter = {{"chapter_name", "第一章"}, {"section", J::array({section})}};
  J status = {{"trap_on", 0},   {"rectangle_on", 0}, {"admob_ratio", 0},
              {"adg_ratio", 0}, {"review_count", 2}, {"share_link", kShareLink}};
  // The platform block says otherwise: the review rule must read the general one.
  J android = status;
  android["review_count"] = 100;
  return {{"data", J::array({chapter})}, {"status", status}, {"status_android", android}};
}

// The game scene, with the puzzle screen's settings changed where a test asks.
inline nlohmann::json PuzzleScene(const nlohmann::json& playSettings) {
  auto text = ReadFile(AssetsDir() + "/scenes/main.json");
  EXPECT_TRUE(text.has_value());
  nlohmann::json main = nlohmann::json::parse(*text);
  for (auto& node : main["nodes"]) {
    if (node.value("name", "") != "Layers") continue;
    for (auto& layer : node["children"])
      if (layer.value("name", "") == "PlayLayer")
        for (auto& c : layer["components"])
          if (c.value("type", "") == "PlayLayer")
            for (auto& [k, v] : playSettings.items()) c[k] = v;
  }
  return main;
}

// The picture and what lies on it, below the puzzle screen's node.
inline const char* kStageImage = "ScrollView/Viewport/Content/Wrapper/StageImage";

// The screen point of a pixel of the illustration at zoom 1 (the view shows the whole
// 750 x 935 picture right under the 116-unit bar: pixel (0, 0) is at screen (0, 1218)).
inline Vec2 PixelOnScreen(float x, float y) { return {x, 1218.f - y}; }

class PuzzleTest : public ::testing::Test, public GameHarness {
 protected:
  virtual nlohmann::json PlaySettings() const { return nlohmann::json::object(); }

  void SetUp() override {
    UseContent(FixtureContent());
    // These screens are tested without ads: no ad request ever fills.
    scene->Services().adFill = 0;
    ASSERT_TRUE(LoadScene(PuzzleScene(PlaySettings())));
    ASSERT_TRUE(WaitForContent([] { return RemoteDataManager::IsDone(); })) << "no content";
    Run(1.2);  // past the splash screen
    play = dynamic_cast<PlayLayer*>(LayerManager::Instance()->GetLayer("PlayLayer"));
    ASSERT_NE(play, nullptr);
    pinch = play->Zoom();
    ASSERT_NE(pinch, nullptr);
  }
  void TearDown() override { ShutDown(); }

  GameManager& GM() { return *GameManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }
  UIManager& UI() { return *UIManager::Instance(); }
  void Run(double seconds) { RunFor(seconds); }

  // A fresh entry of the puzzle at a talk, as the story hands over; play is then let in.
  void Enter(int talk, bool playing = true) {
    Record<StoryPlace>(GM()).SelectedChapter = 0;
    Record<StoryPlace>(GM()).CurrentSection = 0;
    Record<StoryPlace>(GM()).CurrentTalk = talk;
    Layers().PreInitialize("PlayLayer");
    Layers().SetLayer("PlayLayer");
    Step();
    Step();  // first frames: the zoom takes its sizes
    Record<PlayGate>(GM()).isPlaying = playing;
  }
  void TapNode(const std::string& path) { Tap(path); }
  // A part of the puzzle screen by its path below the screen ("Sokoda", "AnswerButton").
  Node* Part(const std::string& path) { return Find(std::string("Layers/PlayLayer/") + path); }
  Node* StagePart(const std::string& path = "") {
    return Part(path.empty() ? kStageImage : std::string(kStageImage) + "/" + path);
  }
  // The story as the fixture's, with one talk's values changed ("answer_x": ...): the next
  // fresh entry of the puzzle plays it.
  void UseTalk(int talk, const nlohmann::json& values) {
    nlohmann::json content = FixtureContent();
    for (auto& [k, v] : values.items()) content["data"][0]["section"][0]["talk"][talk][k] = v;
    ASSERT_TRUE(RemoteDataManager::SaveMsgData(content.dump()));
  }
  // The region's own values of a talk.
  static nlohmann::json Region(int x, int y, int w, int h) {
    return {{"answer_x", x}, {"answer_y", y}, {"answer_w", w}, {"answer_h", h}};
  }
  int Haptics() const { return services->HapticCount(); }
  double LayerTime(const std::string& name) const { return FirstTime("layer", "name", name); }
  double DialogShowTime(const std::string& name) const {
    return LastTime("dialog_show", "name", name);
  }
  bool MarkerShown() { return play->MarkerVisible(); }
  Vec2 MarkerScreen() { return Input::NodeCenterOnScreen(StagePart("AnswerIcon")); }

  PlayLayer* play = nullptr;
  PinchScalingManager* pinch = nullptr;
};

}  // namespace nz::test
