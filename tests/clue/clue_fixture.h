#pragma once
// The whole game scene on the harness with a small story of marked and unmarked lines, a choice
// and a puzzle, for the clue notebook, the backlog's marks and the notebook over a puzzle.
#include <gtest/gtest.h>

#include <string>

#include "content/remote_data_manager.h"
#include "engine/input.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/ui.h"
#include "puzzle/pinch_scaling_manager.h"
#include "puzzle/play_layer.h"
#include "state/game_manager.h"
#include "state/pref_keys.h"
#include "story/clue_dialog.h"
#include "story/clue_notebook.h"
#include "story/novel_layer.h"
#include "state/reading_settings.h"
#include "story/story_dialogs.h"
#include "ui/dialog.h"
#include "ui/layer.h"
#include "../common/game_harness.h"

namespace nz::test {

inline const char* HERO = "朝霧 ハヤト";
inline const char* MIO = "白石 ミオ";

inline nlohmann::json Line(int id, const char* speaker, const char* text, int clue = 0) {
  nlohmann::json t = {{"id", id}, {"speaker", speaker}, {"text", text}};
  if (clue) t["clue"] = clue;
  return t;
}

// Chapter 0: section 0 reads 1..4, a choice (5, both ways to 6), 6, then the puzzle (7) and 8;
// section 1 holds a marked line. Chapter 1 holds one marked line of its own.
inline nlohmann::json ClueStory() {
  using J = nlohmann::json;
  J choice = {{"id", 5},         {"type", "choice"}, {"text", ""},         {"choice_a", "右へ"},
              {"choice_b", "左へ"}, {"choice_a_id", 6}, {"choice_b_id", 6}};
  J puzzle = {{"id", 7},          {"type", "etoki"}, {"text", ""},       {"illust", "puzzle_footprint.png"},
              {"question", "足跡はどこ？"}, {"answer_x", 585},   {"answer_y", 735}, {"answer_w", 140},
              {"answer_h", 120}};
  J s0 = J::array({Line(1, "", "雨の夜だった。"), Line(2, HERO, "赤い傘だけ乾いている。", 1),
                   Line(3, MIO, "ほんとだね。"), Line(4, HERO, "時計が八時四十分で止まっている。", 1),
                   choice, Line(6, MIO, "こっちだよ。"), puzzle, Line(8, HERO, "解けた。")});
  J s1 = J::array({Line(10, "", "第二節。"), Line(11, MIO, "足跡はとても小さい。", 1)});
  J c1s0 = J::array({Line(1, "", "二章のはじまり。"), Line(2, HERO, "傘が濡れている。", 1)});
  J status = {{"trap_on", 0}, {"rectangle_on", 0}, {"admob_ratio", 0}, {"adg_ratio", 0},
              {"review_count", 100}};
  J ch0 = {{"chapter_name", "第一章　嵐の洋館"},
           {"section", J::array({{{"section_id", 1}, {"section_name", "1-1"}, {"talk", s0}},
                                 {{"section_id", 2}, {"section_name", "1-2"}, {"talk", s1}}})}};
  J ch1 = {{"chapter_name", "第二章"},
           {"section", J::array({{{"section_id", 3}, {"section_name", "2-1"}, {"talk", c1s0}}})}};
  return {{"data", J::array({ch0, ch1})}, {"status", status}, {"status_android", status}};
}

// The screen point of a pixel of the puzzle picture at zoom 1 (the whole 750 x 935 picture right
// under the 116-unit bar).
inline Vec2 PixelOnScreen(float x, float y) { return {x, 1218.f - y}; }

class ClueTest : public ::testing::Test, public GameHarness {
 protected:
  void SetUp() override { Launch(ClueStory()); }
  void TearDown() override { ShutDown(); }

  // The game from its first frame to the title, with this story.
  void Launch(const nlohmann::json& story) {
    UseContent(story);
    scene->Services().adFill = 0;
    ASSERT_TRUE(LoadSceneFile(AssetsDir() + "/scenes/main.json"));
    ASSERT_TRUE(WaitForContent([] { return RemoteDataManager::IsDone(); })) << "no content";
    ASSERT_TRUE(RunUntil([&] { return LayerName() == "TopLayer"; }, 2.0));
    novel = dynamic_cast<NovelLayer*>(LayerManager::Instance()->GetLayer("NovelLayer"));
    play = dynamic_cast<PlayLayer*>(LayerManager::Instance()->GetLayer("PlayLayer"));
    ASSERT_NE(novel, nullptr);
    ASSERT_NE(play, nullptr);
    log = dynamic_cast<LogDialog*>(UI().GetDialog("LogDialog"));
    notebook = dynamic_cast<ClueDialog*>(UI().GetDialog("ClueDialog"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(notebook, nullptr);
  }
  // The same data directory, a new game: what a player sees after closing and reopening it.
  void Relaunch(const nlohmann::json& story) {
    ShutDown();
    Boot();
    Launch(story);
  }

  GameManager& GM() { return *GameManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }
  UIManager& UI() { return *UIManager::Instance(); }

  // The story entered at a position, its screen settled.
  void Enter(int chapter, int section, int talk) {
    EnterStory(chapter, section, talk);
    RunFor(0.6);
  }
  // The current line typed out, then the tap that goes on to the next one.
  void Next() {
    RunFor(0.35);
    novel->OnPointerNextBtn();
    Step();
    novel->OnPointerNextBtn();
    RunFor(0.6);
  }
  int TalkId() const { return novel->CurrentTalkData().TalkId; }

  // Taps a node and lets the dialog slide settle.
  void TapAndSettle(Node* n, double settle = 0.6) {
    ASSERT_NE(n, nullptr);
    Tap(n);
    RunFor(settle);
  }
  std::string NotebookText() {
    std::string all;
    for (size_t i = 0; i < notebook->Shown().size(); ++i) all += notebook->RowText(i) + "|";
    return all;
  }

  NovelLayer* novel = nullptr;
  PlayLayer* play = nullptr;
  LogDialog* log = nullptr;
  ClueDialog* notebook = nullptr;
};

}  // namespace nz::test
