// Resources by path and the sound manager.
#include <gtest/gtest.h>

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "../common/test_env.h"

namespace nz::test {
namespace {

// The first 24 bytes of a PNG: signature, IHDR length and type, width and height.
std::string PngHeader(uint32_t w, uint32_t h) {
  // None of the signature's bytes is zero, so the plain literal is copied whole, all 8 bytes.
  std::string s = "\x89PNG\r\n\x1a\n";
  // The length is passed because this piece begins with zero bytes. Taken as a plain C string it
  // would end at once and add nothing.
  s += std::string("\0\0\0\x0dIHDR", 8);
  // PNG numbers are big-endian, so the top byte goes first: 640 is 0x280 and is written as 00 00
  // 02 80.
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  // Zero bytes bring the string to 37 bytes. There is no pixel data, so a sprite's size can only
  // come from the header.
  s += std::string(13, '\0');
  return s;
}

TEST(Resources, SpritesByPath) {
  TempDir dir;
  dir.Write("illust/stage/room1.png", PngHeader(640, 480));
  dir.Write("ui/panel.png", PngHeader(64, 32));
  // The value 6 stands only in the last place, so the borderT check shows that the top is read
  // from there and not from the second entry, which is 4.
  dir.Write("ui/panel.border.json", R"({"border": [10, 4, 10, 6]})");
  dir.Write("ui/odd.png", PngHeader(8, 8));
  dir.Write("ui/odd.border.json", R"({"border": ["wide", 1, 2, 3]})");
  Resources res(dir.Path());
  LogCapture logs;

  Sprite* room = res.LoadSprite("illust/stage/room1");
  EXPECT_EQ(room->width, 640);
  EXPECT_EQ(room->height, 480);
  EXPECT_FALSE(room->Empty());
  // The pointers are compared, not the contents: a second load must give back the very same
  // object.
  EXPECT_EQ(res.LoadSprite("illust/stage/room1"), room) << "loaded once";
  Sprite* panel = res.LoadSprite("ui/panel");
  EXPECT_EQ(panel->borderL, 10);
  EXPECT_EQ(panel->borderT, 6);
  Sprite* odd = res.LoadSprite("ui/odd");  // a bad border file is logged, not a crash
  EXPECT_EQ(odd->borderL, 0);
  EXPECT_TRUE(logs.Contains("odd.border.json is not"));

  // Missing, empty or escaping paths give an empty sprite, logged once.
  for (const char* path : {"illust/stage/nothing", "", "../outside"}) {
    SCOPED_TRACE(path);
    Sprite* s = res.LoadSprite(path);
    // The pointer is never null, even for a path that cannot be found, so callers test Empty()
    // instead.
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->Empty());
    // Asked a second time on purpose: the count of 1 below fails if each request logs its own
    // message.
    res.LoadSprite(path);
    EXPECT_EQ(logs.Count("resource not found: sprite \"" + std::string(path) + "\""), 1u);
  }
  EXPECT_TRUE(res.SpriteExists("ui/panel"));
  EXPECT_FALSE(res.SpriteExists("ui/none"));
}

TEST(Resources, TextsAndSettings) {
  TempDir dir;
  dir.Write("data/questionnaire.json", R"({"data": [{"mes": "q", "yes": "y", "no": "n"}]})");
  dir.Write("settings/EditorSettingData.json", R"({"REMOTE_URL": "file:///x"})");
  // Cut off after the colon, so it fails as JSON and not merely as a wrong type.
  dir.Write("settings/Broken.json", R"({"REMOTE_URL": )");
  Resources res(dir.Path());
  LogCapture logs;
  EXPECT_NE(res.LoadText("data/questionnaire")->find("\"mes\""), std::string::npos);
  // A missing text is an empty optional, while missing or broken settings give an empty object
  // that can be read with defaults.
  EXPECT_FALSE(res.LoadText("data/none").has_value());
  EXPECT_EQ(res.LoadSettings("settings/EditorSettingData")["REMOTE_URL"], "file:///x");
  EXPECT_EQ(res.LoadSettings("settings/Broken"), nlohmann::json::object());
  EXPECT_EQ(res.LoadSettings("settings/None"), nlohmann::json::object());
  EXPECT_TRUE(logs.Contains("settings asset \"settings/Broken\" is not a JSON object"));

  // Read once: asked again, a settings file gives what it gave (its bad one warned of once);
  // one missing at first is found once it is there.
  dir.Write("settings/EditorSettingData.json", R"({"REMOTE_URL": "file:///changed"})");
  EXPECT_EQ(res.LoadSettings("settings/EditorSettingData")["REMOTE_URL"], "file:///x");
  EXPECT_EQ(res.LoadSettings("settings/Broken"), nlohmann::json::object());
  // "settings/Broken" has been asked for twice by now, so one message means that the failed read
  // was remembered too.
  EXPECT_EQ(logs.Count("is not a JSON object"), 1u);
  dir.Write("settings/None.json", R"({"late": 1})");
  // This path was asked for before the file existed. Unlike a bad file, a missing one must not be
  // remembered.
  EXPECT_EQ(res.LoadSettings("settings/None")["late"], 1);
}

TEST(Resources, ImageWithAMissingSpriteIsEmptyNotACrash) {
  // The folder does not exist, so the sprite lookup below is bound to fail.
  Scene scene("/nonexistent");
  Node* n = scene.Root()->CreateChild("n");
  auto* img = n->AddComponent<Image>();
  img->SetSpritePath("illust/character/nobody");
  ASSERT_NE(img->sprite, nullptr);
  img->SetNativeSize();
  EXPECT_EQ(n->Size(), (Vec2{0, 0}));
  // Runs a whole frame with the empty sprite in place, since a crash could also come after
  // loading.
  scene.Step();
}

// ---------------------------------------------------------------- sound manager

class FakeAudio : public IAudio {
 public:
  // Requests in the order they arrive, as text, so a test can compare the whole sequence at once.
  std::vector<std::string> calls;
  // Handles count up from 1, one for each effect started. The second effect therefore has handle
  // 2, which is what a test expects to see stopped.
  int next = 1;
  void PlayMusic(const std::string& file, bool loop) override {
    calls.push_back("music " + file + (loop ? " loop" : ""));
  }
  void StopMusic() override { calls.push_back("stop music"); }
  void PauseMusic() override { calls.push_back("pause music"); }
  void ResumeMusic() override { calls.push_back("resume music"); }
  int PlayEffect(const std::string& file, bool loop) override {
    calls.push_back("effect " + file + (loop ? " loop" : ""));
    return next++;
  }
  void StopEffect(int handle) override { calls.push_back("stop effect " + std::to_string(handle)); }
};

// Members are destroyed in reverse order, so the scene goes first, while the audio object it
// points to and the folder it reads from still exist. Keep scene declared after both.
struct Sound : ::testing::Test {
  TempDir dir;
  FakeAudio audio;
  std::unique_ptr<Scene> scene;
  SoundManager* sm = nullptr;
  // Full paths as returned by Write, used as the expected file names in the recorded calls.
  std::string kettei, top, loopSe;

  void SetUp() override {
    // The files hold only a few marker bytes, because FakeAudio records names and opens nothing.
    // Their extensions differ, while the table below gives paths without one.
    kettei = dir.Write("sound/se/kettei.wav", "RIFF");
    top = dir.Write("sound/bgm/top.ogg", "OggS");
    loopSe = dir.Write("sound/se/engine_loop.ogg", "OggS");
    dir.Write("sound/bgm/story_theme.mp3", "ID3");
    scene = std::make_unique<Scene>(dir.Path());
    // Set before the scene file is loaded, so the fake is already in place when the manager is
    // built.
    scene->Services().audio = &audio;
    std::string err;
    // "hum" differs from its file name, engine_loop, so playing it proves that the table was used.
    auto doc = nlohmann::json::parse(R"({"nodes": [{"name": "SoundManager", "components": [
        {"type": "SoundManager", "sounds": {
           "kettei": {"file": "sound/se/kettei"},
           "hum": {"file": "sound/se/engine_loop", "loop": true},
           "top": {"file": "sound/bgm/top", "music": true}}}]}]})");
    ASSERT_TRUE(scene->LoadSceneJson(doc, "sound.json", nullptr, &err)) << err;
    sm = scene->FindComponent<SoundManager>();
    ASSERT_NE(sm, nullptr);
  }
  // Flattens each trace event to its kind followed by its id or name, if it has one: an effect
  // becomes "se kettei", while stopping all music is just "bgm_stop".
  std::vector<std::string> Trace() {
    std::vector<std::string> out;
    for (auto& e : scene->GetTrace().Events()) {
      std::string line = e["ev"].get<std::string>();
      for (const char* k : {"id", "name"})
        if (e.contains(k)) line += " " + e[k].get<std::string>();
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(Sound, EffectsByIdFromTheTableOrTheSoundFolder) {
  sm->PlaySE("kettei");
  sm->PlaySE("hum");
  // Stopping is asked for by id, but the audio side knows only handles. The manager has to turn
  // "hum" into 2.
  sm->StopSE("hum");
  LogCapture logs;
  // A sound that cannot be found reaches the trace and the log but never the audio calls.
  sm->PlaySE("nothing_here");
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"effect " + kettei, "effect " + loopSe + " loop",
                                                   "stop effect 2"}));
  EXPECT_TRUE(logs.Contains("sound not found: \"nothing_here\""));
  EXPECT_EQ(Trace(),
            (std::vector<std::string>{"se kettei", "se hum", "se_stop hum", "se nothing_here"}));
}

TEST_F(Sound, MusicNameSwitchesAndPause) {
  // Moves the clock off zero, so that the time checked in the trace at the end means something.
  scene->RunFor(1.0);
  sm->PlayBGM("top");
  EXPECT_EQ(sm->CurrentBGM, "top");
  EXPECT_EQ(sm->PlayingMusic(), top);
  sm->PlayBGM("story_theme");  // not in the table: found under sound/bgm
  EXPECT_EQ(sm->PlayingMusic(), dir / "sound/bgm/story_theme.mp3");
  sm->Pause("story_theme");
  EXPECT_TRUE(sm->MusicPaused());
  // The request is still traced as "bgm_pause top", but no second "pause music" is sent.
  sm->Pause("top");  // not the current music: nothing to pause
  sm->UnPause("story_theme");
  EXPECT_FALSE(sm->MusicPaused());
  sm->StopAllBGM();
  EXPECT_EQ(sm->PlayingMusic(), "");
  // "stop" is a reserved name here: it sends a stop to the audio side, yet is kept as CurrentBGM
  // and traced as "bgm stop", unlike the "bgm_stop" of StopAllBGM.
  sm->PlayBGM("stop");
  EXPECT_EQ(sm->CurrentBGM, "stop");
  // Changing from one tune to the next sends no stop in between. Music loops although the table
  // entry for "top" does not ask for it.
  EXPECT_EQ(audio.calls,
            (std::vector<std::string>{"music " + top + " loop",
                                      "music " + dir / "sound/bgm/story_theme.mp3" + " loop",
                                      "pause music", "resume music", "stop music", "stop music"}));
  EXPECT_EQ(Trace(), (std::vector<std::string>{"bgm top", "bgm story_theme",
                                               "bgm_pause story_theme", "bgm_pause top",
                                               "bgm_resume story_theme", "bgm_stop", "bgm stop"}));
  EXPECT_DOUBLE_EQ(scene->GetTrace().Events("bgm")[0]["t"].get<double>(), 1.0);
}

TEST_F(Sound, SwitchesSilenceWithoutLosingTheName) {
  sm->PlayBGM("top");
  // Drops the first start of the tune, so the checks below see only what the switches cause.
  audio.calls.clear();
  sm->SetMusicOn(false);
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"stop music"}));
  // With music off the name is still taken over, but PlayingMusic stays empty and no call is made.
  sm->PlayBGM("top");
  EXPECT_EQ(sm->CurrentBGM, "top");
  EXPECT_EQ(sm->PlayingMusic(), "");
  sm->SetSoundEffectsOn(false);
  sm->PlaySE("kettei");
  EXPECT_EQ(audio.calls, (std::vector<std::string>{"stop music"})) << "nothing plays";
  EXPECT_EQ(scene->GetTrace().Events("se").size(), 1u) << "still asked for";
  EXPECT_EQ(sm->SaveJson(),
            nlohmann::json::parse(R"({"is_music_on": false, "is_sound_effects_on": false})"));
  sm->SetMusicOn(true);
  // CurrentBGM is already "top" here, and that must not keep the tune from being the last thing
  // started.
  sm->PlayBGM("top");
  EXPECT_EQ(audio.calls.back(), "music " + top + " loop");
}

TEST_F(Sound, SaveFileMember) {
  struct Case {
    const char* json;
    bool music, effects;
  } cases[] = {
      {R"({"is_music_on": false, "is_sound_effects_on": true})", false, true},
      {R"({"is_music_on": true, "is_sound_effects_on": false})", true, false},
      {R"({})", true, true},
      {R"(null)", true, true},
      {R"({"is_music_on": "no", "is_sound_effects_on": 0})", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Both switches start off, so a true afterwards can only come from LoadJson. This is how the
    // cases show that a missing, null or wrongly typed value means on: even 0 is not read as
    // false.
    sm->SetMusicOn(false);
    sm->SetSoundEffectsOn(false);
    sm->LoadJson(nlohmann::json::parse(c.json));
    EXPECT_EQ(sm->IsMusicOn(), c.music);
    EXPECT_EQ(sm->IsSoundEffectsOn(), c.effects);
  }
}

}  // namespace
}  // namespace nz::test
