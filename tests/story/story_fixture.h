#pragma once
// The game scene (assets/scenes/main.json) with the real story screen and its dialogs, and
// stand-ins for the screens it hands over to (title, puzzle, chapter list, endings), which
// count their entries. A small content file of its own on the game harness (headless platform,
// private data directory, fixed 1/60 s clock).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "content/remote_data_manager.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "platform/headless/headless.h"
#include "state/game_manager.h"
#include "story/novel_layer.h"
#include "story/story_dialogs.h"
#include "ui/dialog.h"
#include "ui/layer.h"
#include "../common/game_harness.h"

namespace nz::test {

// A screen the story hands over to, counting its entries; the puzzle one also takes the
// cushion's request for its question.
class StubLayer : public LayerBase, public IQuestionScreen {
 public:
  explicit StubLayer(std::string name) : _name(std::move(name)) {}
  const char* ClassName() const override { return _name.c_str(); }
  void Create() override { LayerBase::Create(); }
  void Initialize() override {
    LayerBase::Initialize();
    ++entries;
  }
  void PreInitialize() override { ++preInits; }
  void DoShowQuestion() override { ++questions; }
  int entries = 0, preInits = 0, questions = 0;

 private:
  std::string _name;
};

// One talk of the fixture content.
inline nlohmann::json T(int id, const std::string& text,
                        nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json t = {{"id", id}, {"text", text}};
  for (auto& [k, v] : extra.items()) t[k] = v;
  return t;
}
inline nlohmann::json Sec(int id, nlohmann::json talks) {
  return {{"section_id", id}, {"section_name", "s" + std::to_string(id)}, {"talk", talks}};
}
inline nlohmann::json Chap(const std::string& name, nlohmann::json sections) {
  return {{"chapter_name", name}, {"section", sections}};
}

inline const char* HERO = "朝霧 ハヤト";
inline const char* MIO = "白石 ミオ";

// Chapters by purpose (index: use).
enum FixtureChapter {
  kBasic = 0,
  kEffects = 1,
  kChoices = 2,
  kHandOver = 3,
  kMusic = 4,
  kLast = 5
};

inline nlohmann::json FixtureContent() {
  using J = nlohmann::json;
  J basic = Chap(
      "basic",
      J::array({
          Sec(1,
              J::array(
                  {T(1, "雨が降っていた。",
                     {{"bgm", "arashi.mp3"}, {"se", "se_rain.mp3"}, {"back_image", "bg_hall.png"}}),
                   T(2, "やあ、こんにちは。",
                     {{"speaker", HERO}, {"character", "hayato_normal.png"}}),
                   T(3, "行きましょう。", {{"speaker", MIO}, {"jump", 11}}), T(4, "飛ばされる台詞"),
                   T(5, "最後の台詞")})),
          Sec(2, J::array({T(10, "第二節の始まり"), T(11, "飛んだ先"), T(12, "")})),
      }));
  J effects = Chap(
      "effects",
      J::array({
          Sec(1, J::array({T(1, "はじまり", {{"bgm", "yakata"}}),
                           T(2, "拡大する", {{"move", "kakudai"}}), T(3, "拡大のあと"),
                           T(4, "夜の場面", {{"move", "yoru"}}), T(5, "夜のあと"),
                           T(6, "揺れた！", {{"move", "shake"}, {"se", "se_thunder.mp3"}}),
                           T(7, "揺れのあと"), T(8, "", {{"move", "noimage"}}),
                           T(9, "市松", {{"move", "chequersboard"}}),
                           T(10, "目覚め", {{"move", "eyeopen"}}),
                           T(11, "𠮷野家で😀", {{"move", "fadein"}, {"character", "mio_normal"}}),
                           T(12, "おしまい")})),
          // A talk that moves on by itself to itself.
          Sec(2, J::array({T(20, "", {{"move", "noimage"}, {"jump", 20}})})),
          // Plain reading: lines of known lengths, a picture and music set once, then a choice.
          Sec(3, J::array({T(30, "あいう", {{"bgm", "yakata.mp3"}, {"back_image", "bg_hall.png"}}),
                           T(31, "あいうえおかきくけこ"), T(32, "桐生《きりゅう》の三行目"), T(33, "四行目"),
                           T(34, "五行目"), T(35, "六行目"), T(36, "七行目"), T(37, "八行目"),
                           T(38, "九行目"), T(39, "十行目"), T(40, "十一行目"),
                           T(41, "十二行目の台詞"), T(42, "十三行目"),
                           T(43, "",
                             {{"type", "choice"},
                              {"choice_a", "戻る"},
                              {"choice_b", "進む"},
                              {"choice_a_id", 30},
                              {"choice_b_id", 42}})})),
          // The pop-in, which moves on by itself.
          Sec(4, J::array({T(50, "強調", {{"move", "kyotyo"}}), T(51, "強調のあと"),
                           T(52, "おしまい")})),
      }));
  J choices = Chap(
      "choices",
      J::array({
          Sec(1, J::array({T(1, "どっちへ行く？", {{"speaker", MIO}}),
                           T(2, "",
                             {{"type", "choice"},
                              {"choice_a", "右へ"},
                              {"choice_b", "左へ"},
                              {"choice_a_id", 10},
                              {"choice_b_id", 11}}),
                           T(3, "運命の選択",
                             {{"type", "choice_climax"},
                              {"speaker", HERO},
                              {"choice_a_id", 10},
                              {"choice_b_id", 11},
                              {"choice_c_id", 12},
                              {"choice_f_id", 99}}),
                           T(4, "",
                             {{"type", "choice"},
                              {"choice_a", "進む"},
                              {"choice_b", "戻る"},
                              {"choice_a_id", 77},
                              {"choice_b_id", 78}})})),
          Sec(2, J::array({T(10, "右の道"), T(11, "左の道"), T(12, "三番目の道")})),
          // A choice as the first talk of its section: nothing before it to ask with.
          Sec(3, J::array({T(20, "", {{"type", "choice"}, {"choice_a", "A"}, {"choice_b", "B"}}),
                           T(21, "後")})),
      }));
  J handover = Chap(
      "handover",
      J::array({
          Sec(1, J::array({T(1, "謎の気配", {{"bgm", "suiri"}}),
                           T(2, "", {{"type", "etoki"}, {"illust", "room1"}}), T(3, "解けた")})),
          Sec(2, J::array({T(10, "物語の終わり", {{"status", "end"}})})),
          Sec(3, J::array({T(20, "よくやった", {{"status", "clear"}})})),
          Sec(4, J::array({T(30, "残念", {{"status", "badend"}, {"jump", 1}})})),
      }));
  J music =
      Chap("music",
           J::array({
               Sec(1, J::array({T(1, "一"), T(2, "二", {{"bgm", "yakata.mp3"}}), T(3, "三"),
                                T(4, "四", {{"bgm", "yakata"}}), T(5, "五", {{"bgm", "stop"}}),
                                T(6, "六", {{"bgm", "suiri.mp3"}}), T(7, "七", {{"bgm", ""}})})),
               Sec(2, J::array({T(8, "八"), T(9, "九", {{"bgm", "suiri"}})})),
               Sec(3, J::array({T(1, "また一", {{"bgm", "stop"}}), T(11, "十一")})),
               Sec(4, J::array()),  // a section without talks
           }));
  J last = Chap("last", J::array({
                            Sec(1, J::array({T(1, "最終章"), T(2, "本当の最後")})),
                        }));
  J status = {{"trap_on", 0}, {"rectangle_on", 0}, {"admob_ratio", 0}, {"adg_ratio", 0}};
  return {{"data", J::array({basic, effects, choices, handover, music, last})},
          {"status", status},
          {"status_android", status}};
}

// The game scene without the other screens' own components: each of them becomes a stand-in.
inline nlohmann::json StoryScene() {
  auto text = ReadFile(AssetsDir() + "/scenes/main.json");
  EXPECT_TRUE(text.has_value());
  nlohmann::json main = nlohmann::json::parse(*text);
  for (auto& node : main["nodes"]) {
    if (node.value("name", "") != "Layers") continue;
    for (auto& layer : node["children"]) {
      std::string name = layer.value("name", "");
      if (name == "NovelLayer" || name == "SplashLayer") continue;
      layer["components"] = nlohmann::json::array();
    }
  }
  return main;
}

class StoryTest : public ::testing::Test, public GameHarness {
 protected:
  // The story played: the fixture's own, unless a test plays another.
  virtual void UseStoryContent() { UseContent(FixtureContent()); }
  void SetUp() override {
    UseStoryContent();
    // These screens are tested without ads: no ad request ever fills.
    scene->Services().adFill = 0;
    ASSERT_TRUE(LoadScene(StoryScene()));
    for (const char* name :
         {"TopLayer", "PlayLayer", "StageSelectLayer", "GoodClearLayer", "BadEndLayer"}) {
      Node* n = scene->Find(std::string("Layers/") + name);
      ASSERT_NE(n, nullptr) << name;
      stubs[name] = static_cast<StubLayer*>(n->AddComponent(std::make_unique<StubLayer>(name)));
    }
    StartStory();
  }
  // From the first frame to the title: the content is in, the story screen found.
  void StartStory() {
    ASSERT_TRUE(WaitForContent([] { return RemoteDataManager::IsDone(); })) << "no content";
    // The splash screen hands over to the title after 1 s; the tests start from there.
    ASSERT_TRUE(RunUntil([&] { return stubs["TopLayer"]->entries > 0; }, 2.0));
    novel = dynamic_cast<NovelLayer*>(LayerManager::Instance()->GetLayer("NovelLayer"));
    ASSERT_NE(novel, nullptr);
    sound = scene->FindComponent<SoundManager>();
    ASSERT_NE(sound, nullptr);
  }
  void TearDown() override { ShutDown(); }

  GameManager& GM() { return *GameManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }
  UIManager& UI() { return *UIManager::Instance(); }
  void Run(double seconds) { RunFor(seconds); }

  void Enter(int chapter, int section, int talk) { EnterStory(chapter, section, talk); }
  // Steps until the current talk has been typed out (and its indicator shown).
  void FinishTyping() {
    Run(0.35);
    novel->OnPointerNextBtn();
    Step();
  }
  int TalkId() const { return novel->CurrentTalkData().TalkId; }
  std::string ShownText() {
    Node* n = scene->Find("Layers/NovelLayer/ChatBox/CharacterText");
    return n ? n->GetComponent<Text>()->text : "";
  }
  double LastLayerTime(const std::string& name) const { return LastTime("layer", "name", name); }

  std::map<std::string, StubLayer*> stubs;
  NovelLayer* novel = nullptr;
  SoundManager* sound = nullptr;
};

}  // namespace nz::test
