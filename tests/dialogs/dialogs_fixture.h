#pragma once
// The game scene with a one-section story of two puzzles, the headless platform, a private data
// directory and the fixed 1/60 s clock; the content's status blocks are set by each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
#include "engine/sound.h"
#include "engine/ui.h"
#include "platform/headless/headless.h"
#include "puzzle/play_layer.h"
#include "state/game_manager.h"
#include "ui/dialog.h"
#include "ui/layer.h"
#include "../common/game_harness.h"

namespace nz::test {

inline const char* kStoreLink = "https://example.com/store";
inline const char* kPlatformLink = "https://example.com/platform-store";

// Talks 1, 2 and 3 are puzzles with hints.
inline nlohmann::json DialogsContent(const nlohmann::json& status, const nlohmann::json& android) {
  using J = nlohmann::json;
  auto etoki = [](int id, const char* hint) {
    return J{{"id", id},           {"text", ""},        {"type", "etoki"},  {"illust", "puzzle_x"},
             {"question", "どこ？"}, {"hint", hint},      {"answer_x", 100}, {"answer_y", 100},
             {"answer_w", 50},     {"answer_h", 50}};
  };
  J talks = J::array({{{"id", 1}, {"text", "はじまり"}}, etoki(2, "窓の下を見て"), etoki(3, "時計の針"),
                        etoki(4, "傘の先")});
  J section = {{"section_id", 1}, {"section_name", "1-1"}, {"talk", talks}};
  J chapter = {{"chapter_name", "第一章"}, {"section", J::array({section})}};
  J st = {{"trap_on", 0}, {"rectangle_on", 0}, {"review_count", 100}, {"share_link", kStoreLink}};
  for (auto& [k, v] : status.items()) st[k] = v;
  J an = st;
  an["share_link"] = kPlatformLink;
  for (auto& [k, v] : android.items()) an[k] = v;
  return {{"data", J::array({chapter})}, {"status", st}, {"status_android", an}};
}

// Derives from the game harness for the scene, services and clock; adds the dialogs' own
// content and helpers.
class DialogsTest : public ::testing::Test, public GameHarness {
 protected:
  // The general block ("status") and the platform block ("status_android", which starts as a
  // copy of the general one with its own share link).
  virtual nlohmann::json Status() const { return nlohmann::json::object(); }
  virtual nlohmann::json AndroidStatus() const { return nlohmann::json::object(); }
  // Changes made to the scene before it is loaded.
  virtual void EditScene(nlohmann::json&) const {}
  virtual IServices* Platform() { return services.get(); }

  void SetUp() override {
    UseContent(DialogsContent(Status(), AndroidStatus()));
    scene->Services().services = Platform();
    auto text = ReadFile(AssetsDir() + "/scenes/main.json");
    ASSERT_TRUE(text.has_value());
    nlohmann::json main = nlohmann::json::parse(*text);
    EditScene(main);
    ASSERT_TRUE(LoadScene(main));
    ASSERT_TRUE(WaitForContent([] { return RemoteDataManager::IsDone(); }, 10.0)) << "no content";
    Run(1.2);  // past the splash screen
  }
  void TearDown() override { ShutDown(); }

  GameManager& GM() { return *GameManager::Instance(); }
  UIManager& UI() { return *UIManager::Instance(); }
  LayerManager& Layers() { return *LayerManager::Instance(); }
  SoundManager& Sound() { return *scene->FindComponent<SoundManager>(); }
  void Run(double seconds) { scene->RunFor(seconds); }
  // The puzzle at a talk, entered as the story hands over, with play let in.
  void EnterPuzzle(int talk) {
    Record<StoryPlace>(GM()).SelectedChapter = 0;
    Record<StoryPlace>(GM()).CurrentSection = 0;
    Record<StoryPlace>(GM()).CurrentTalk = talk;
    Layers().PreInitialize("PlayLayer");
    Layers().SetLayer("PlayLayer");
    Run(0.1);
    UI().HideDialog("QuestionDialog");
    Run(0.6);
    Record<PlayGate>(GM()).isPlaying = true;
  }
  // Opens a dialog as its callers do (slide-in 0.5 s) and lets it arrive.
  void Open(const std::string& name, double settle = 0.6) {
    UI().DialogDispTime = 0.5f;
    UI().ShowDialog(name);
    Run(settle);
  }
  void TapNode(const std::string& path) {
    Node* n = Find(path);
    ASSERT_NE(n, nullptr) << path;
    ASSERT_TRUE(n->ActiveInHierarchy()) << path << " is hidden";
    Tap(Input::NodeCenterOnScreen(n));
  }
  // Frames from now until play is let in again (-1: not within the limit).
  int FramesUntilPlaying(int limit = 120) {
    for (int f = 0; f <= limit; ++f) {
      if (Record<PlayGate>(GM()).isPlaying) return f;
      Step();
    }
    return -1;
  }
};

}  // namespace nz::test
