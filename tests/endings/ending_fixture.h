#pragma once
// The story fixture with the real ending screens: the game scene keeps the story screen and both
// ending screens with their own components; the title, the puzzle and the chapter list stay
// stand-ins. Its content adds to the story fixture's: a clear talk followed by another talk, a
// clear at a section's end, a clear at the end of the first and of the last chapter, a bad end
// with its own music and one whose jump leads nowhere.
#include "../story/story_fixture.h"
#include "story/ending_layers.h"

namespace nz::test {

inline nlohmann::json EndingContent() {
  using J = nlohmann::json;
  J c = FixtureContent();
  J& data = c["data"];
  data[kBasic]["section"][1]["talk"][2]["status"] = "clear";  // end of chapter 0
  J& hand = data[kHandOver]["section"];
  hand[2]["talk"].push_back(T(21, "その後"));
  hand[3]["talk"][0]["bgm"] = "suiri";
  hand.push_back(Sec(5, J::array({T(40, "解決", {{"status", "clear"}})})));
  hand.push_back(Sec(6, J::array({T(45, "次の節")})));
  hand.push_back(Sec(7, J::array({T(50, "行き止まり", {{"status", "badend"}, {"jump", 999}})})));
  data[kLast]["section"][0]["talk"][1]["status"] = "clear";  // end of the story
  c["data_android"] = data;
  return c;
}

// The game scene with only the title, puzzle and chapter list turned into stand-ins.
inline nlohmann::json EndingScene() {
  auto text = ReadFile(AssetsDir() + "/scenes/main.json");
  EXPECT_TRUE(text.has_value());
  nlohmann::json main = nlohmann::json::parse(*text);
  static const std::set<std::string> kept = {"NovelLayer", "SplashLayer", "GoodClearLayer",
                                             "BadEndLayer"};
  for (auto& node : main["nodes"]) {
    if (node.value("name", "") != "Layers") continue;
    for (auto& layer : node["children"])
      if (!kept.count(layer.value("name", ""))) layer["components"] = nlohmann::json::array();
  }
  return main;
}

class EndingTest : public StoryTest {
 protected:
  void SetUp() override {
    UseContent(EndingContent());
    // These screens are tested without ads: no ad request ever fills.
    scene->Services().adFill = 0;
    ASSERT_TRUE(LoadScene(EndingScene()));
    for (const char* name : {"TopLayer", "PlayLayer", "StageSelectLayer"}) {
      Node* n = scene->Find(std::string("Layers/") + name);
      ASSERT_NE(n, nullptr) << name;
      stubs[name] = static_cast<StubLayer*>(n->AddComponent(std::make_unique<StubLayer>(name)));
    }
    StartStory();
    if (HasFatalFailure()) return;
    good = dynamic_cast<GoodClearLayer*>(Layers().GetLayer("GoodClearLayer"));
    ASSERT_NE(good, nullptr);
    bad = dynamic_cast<BadEndLayer*>(Layers().GetLayer("BadEndLayer"));
    ASSERT_NE(bad, nullptr);
    // Screens still without their own class complain at start-up; only later errors count.
    _startErrors = AllErrors();
  }

  // Enters the story at an ending talk and waits for its ending screen.
  bool ReachEnding(int chapter, int section, int talk, const std::string& layer) {
    Enter(chapter, section, talk);
    return RunUntil([&] { return Layers().LayerNanme() == layer; }, 3.0);
  }
  int Errors() const { return AllErrors() - _startErrors; }
  int AllErrors() const { return LoggedErrors(); }

  GoodClearLayer* good = nullptr;
  BadEndLayer* bad = nullptr;
  int _startErrors = 0;
};

}  // namespace nz::test
