// The save file: its exact text, when it is written, how it is read back (with the backup when
// "/save.json" is damaged), and that a writer killed half-way leaves a whole file.
#include <gtest/gtest.h>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "state/game_manager.h"
#include "state/save_manager.h"
#include "state_fixture.h"

namespace nz::test {
namespace {

// Follows the save data both ways: scenes are paused or quit and the written text is compared,
// then prepared files are put in place and the sound switches are read after loading. Writes are
// watched through the "save" trace events, in order. The last test forks a process that saves
// without end and kills it to see what stays on disk. The text here is compared byte for byte, so
// member order and spacing count.
constexpr const char* kFirstLaunch =
    R"({"sound_manager":{"is_music_on":true,"is_sound_effects_on":true},"game_manager":{"is_bgm":true,"level_save_data":[],"is_review_done":false,"is_first_open":true,"is_tutorial_played":false,"review_count":0,"hint_count":0}})";

// A missing file reads as "<missing>", so a comparison fails with a readable text.
std::string Read(const std::string& path) { return ReadFile(path).value_or("<missing>"); }

std::vector<std::string> SavedPaths(Scene& scene) {
  std::vector<std::string> out;
  for (auto& e : scene.GetTrace().Events("save")) out.push_back(e["path"].get<std::string>());
  return out;
}

TEST(SaveFile, FirstLaunchWritesTheDefaultsOnPause) {
  TempDir dir;
  StateScene st(dir.Path());
  ASSERT_TRUE(st.Load());
  st.S().RunFor(2.0);
  EXPECT_FALSE(FileExists(dir.Path() + "/save.json"));  // nothing is written before a pause
  st.S().Pause(true);
  EXPECT_EQ(Read(dir.Path() + "/save.json"), kFirstLaunch);
  EXPECT_EQ(Read(dir.Path() + "/save_backup.json"), kFirstLaunch);
}

TEST(SaveFile, EachPauseWritesBothFiles) {
  TempDir dir;
  StateScene st(dir.Path());
  ASSERT_TRUE(st.Load());
  st.S().RunFor(1.0);
  st.S().Pause(true);
  st.S().Pause(false);
  GameManager* gm = GameManager::Instance();
  Record<Progress>(*gm).IsFirstOpen = false;
  Record<Progress>(*gm).HintCount = 2;
  st.S().Pause(true);
  std::string save = dir.Path() + "/save.json", backup = dir.Path() + "/save_backup.json";
  EXPECT_EQ(SavedPaths(st.S()), (std::vector<std::string>{save, backup, save, backup}));
  std::string text = Read(save);
  EXPECT_NE(text.find(R"("is_first_open":false)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("hint_count":2})"), std::string::npos) << text;
  EXPECT_EQ(Read(backup), text);
}

// The save files cannot be written (here: a folder stands where each goes, as a full disk or a
// read-only store fails every write): the player is told once over the game, the log says so
// once, and once more when a save goes through again.
TEST(SaveFile, ProgressThatCannotBeKeptIsToldOnceInTheGameAndLoggedOnce) {
  TempDir dir;
  StateScene st(dir.Path());
  ASSERT_TRUE(st.Load());
  st.S().RunFor(1.0);
  const std::string save = dir.Path() + "/save.json", backup = dir.Path() + "/save_backup.json";
  for (const auto& p : {save, backup}) std::filesystem::create_directories(p + "/held");
  LogCapture log;
  for (int i = 0; i < 4; ++i) {
    st.S().Pause(true);
    st.S().Pause(false);
    st.S().RunFor(0.5);
  }
  int failed = 0;
  for (const auto& line : log.Lines()) failed += line.rfind("### Save failed", 0) == 0;
  EXPECT_EQ(failed, 2) << "each file once, not at every pause";
  auto notices = st.S().GetTrace().Events("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].value("text", ""), SaveManager::kCannotKeepNotice);
  EXPECT_NE(st.Find("SaveNotice"), nullptr) << "on screen";
  st.S().RunFor(SaveManager::kCannotKeepSeconds);
  EXPECT_EQ(st.Find("SaveNotice"), nullptr) << "gone by itself";
  for (const auto& p : {save, backup}) std::filesystem::remove_all(p);
  st.S().Pause(true);
  EXPECT_TRUE(log.Contains("### Saved again"));
  EXPECT_TRUE(FileExists(save));
  st.S().Pause(false);
  for (const auto& p : {save, backup}) {
    std::filesystem::remove(p);
    std::filesystem::create_directories(p + "/held");
  }
  st.S().Pause(true);
  EXPECT_EQ(st.S().GetTrace().Events("notice").size(), 1u) << "told once a run";
}

// A preference store that cannot be opened keeps its values in memory only: told at start.
TEST(SaveFile, AStoreThatCannotBeKeptIsToldAtStart) {
  TempDir dir;
  StateScene st(dir.Path());
  st.prefs = std::make_unique<Prefs>("/nonexistent/dir/prefs.db");
  st.S().Services().prefs = st.prefs.get();
  ASSERT_TRUE(st.Load());
  st.S().RunFor(0.5);
  auto notices = st.S().GetTrace().Events("notice");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].value("text", ""), SaveManager::kCannotKeepNotice);
}

TEST(SaveFile, QuitWritesOnceMore) {
  TempDir dir;
  StateScene st(dir.Path());
  ASSERT_TRUE(st.Load());
  st.S().RunFor(1.0);
  st.S().Pause(true);
  SoundManager* sound = st.S().FindComponent<SoundManager>();
  ASSERT_NE(sound, nullptr);
  // Switched off after the pause has already saved, so the value can reach the file through the
  // quit alone. Two writes from the pause and two from the quit make the four counted below.
  sound->SetSoundEffectsOn(false);
  st.S().Quit();
  EXPECT_EQ(SavedPaths(st.S()).size(), 4u);
  EXPECT_NE(Read(dir.Path() + "/save.json").find(R"("is_sound_effects_on":false)"),
            std::string::npos);
  // Tearing the scene down after the quit does not write a third time.
  Trace* trace = &st.S().GetTrace();
  size_t before = trace->Events("save").size();
  st.scene->Root()->Find("Managers")->Destroy();
  st.S().Step();
  EXPECT_EQ(trace->Events("save").size(), before);
}

TEST(SaveFile, StringsAreEscaped) {
  SaveMap m = SaveMap::object();
  // Members come out in the order they were added: name stays ahead of list, which alphabetical
  // order would swap.
  m["name"] = "say \"hi\"\\\n";
  m["list"] = SaveMap::array({1, true, "a"});
  EXPECT_EQ(SaveManager::Serialize(m), R"({"name":"say \"hi\"\\\n","list":[1,true,"a"]})");
}

struct ReadCase {
  const char* name;
  const char* save;    // nullptr: no file
  const char* backup;  // nullptr: no file
  bool musicOn, effectsOn;
};

class SoundSwitchesFromSave : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SoundSwitchesFromSave, OnCreation) {
  const ReadCase& c = GetParam();
  TempDir dir;
  if (c.save) {
    ASSERT_TRUE(WriteFileAtomic(dir.Path() + "/save.json", c.save));
  }
  if (c.backup) {
    ASSERT_TRUE(WriteFileAtomic(dir.Path() + "/save_backup.json", c.backup));
  }
  // The files must be there before the scene is loaded, since the sound manager takes its switches
  // from them on creation.
  StateScene st(dir.Path());
  ASSERT_TRUE(st.Load());
  SoundManager* sound = st.S().FindComponent<SoundManager>();
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->IsMusicOn(), c.musicOn);
  EXPECT_EQ(sound->IsSoundEffectsOn(), c.effectsOn);
}

// This text turns off the music and kEffectsOff the effects, while the defaults have both on, so
// the pair of switches tells which source was read.
constexpr const char* kMusicOff =
    R"({"sound_manager":{"is_music_on":false,"is_sound_effects_on":true},"game_manager":{}})";
constexpr const char* kEffectsOff =
    R"({"sound_manager":{"is_music_on":true,"is_sound_effects_on":false}})";

// Valid, and past the size any save file reaches: taken as damaged (music on here, off in the
// backup that is read instead).
const std::string kOversizedSave =
    R"({"sound_manager":{"is_music_on":true,"is_sound_effects_on":true},"pad":")" +
    std::string(kMaxSaveFileBytes, 'x') + "\"}";

// The backup is read when the save as a whole cannot be used: missing, empty, cut short, not an
// object or too large. A readable object without a sound member does not lead to the backup; the
// switches stay on although the backup has the music off. Members of the wrong type, such as 0 for
// a flag, also leave the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundSwitchesFromSave,
    ::testing::Values(
        ReadCase{"NoFiles", nullptr, nullptr, true, true},
        ReadCase{"SaveOnly", kMusicOff, nullptr, false, true},
        ReadCase{"SaveWinsOverBackup", kMusicOff, kEffectsOff, false, true},
        ReadCase{"TruncatedSaveSoundBackup", R"({"sound_manager":{"is_mus)", kEffectsOff, true,
                 false},
        ReadCase{"EmptySaveSoundBackup", "", kMusicOff, false, true},
        ReadCase{"SaveNotAnObject", "[1,2]", kMusicOff, false, true},
        ReadCase{"MissingSaveSoundBackup", nullptr, kMusicOff, false, true},
        ReadCase{"BothDamaged", "{", "nul", true, true},
        ReadCase{"OversizedSaveSoundBackup", kOversizedSave.c_str(), kMusicOff, false, true},
        ReadCase{"NoSoundMember", R"({"game_manager":{"is_bgm":false}})", kMusicOff, true, true},
        ReadCase{"WrongTypes", R"({"sound_manager":{"is_music_on":0,"is_sound_effects_on":"no"}})",
                 nullptr, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A saveable with a large member, so a write takes long enough to be interrupted.
class Bulky : public ISaveable {
 public:
  std::string SaveId() const override { return "bulky"; }
  SaveMap Save() override {
    ++_n;
    SaveMap m = SaveMap::object();
    m["n"] = _n;
    // 4 << 20 is 4194304 characters. The letter follows the counter, 'b' on the first save and 'c'
    // on the second, so neighbouring saves differ.
    m["fill"] = std::string(4 << 20, static_cast<char>('a' + _n % 26));
    return m;
  }

 private:
  int _n = 0;
};

TEST(SaveFile, WriterKilledMidWayLeavesWholeFiles) {
  TempDir dir;
  for (int round = 0; round < 16; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      SetLogToStderr(false);
      Scene scene(AssetsDir());
      scene.Services().dataDir = dir.Path();
      Node* n = scene.Root()->AddChild(std::make_unique<Node>("Saves"));
      auto* saves = n->AddComponent<SaveManager>();
      Bulky bulky;
      saves->Register(&bulky);
      saves->Save();  // one whole save before the writes that get cut off
      char c = 1;
      // _exit ends the child without running exit handlers copied from the test process.
      if (write(ready[1], &c, 1) != 1) _exit(1);
      for (;;) saves->Save();
    }
    // With the parent's write end closed, the read below returns 0 if the child dies early instead
    // of waiting forever.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // The wait grows from 2 ms in round 0 to 107 ms in round 15.
    usleep(2000 + round * 7000);  // cut at many points of the write cycle
    kill(pid, SIGKILL);
    int status = 0;
    // Waiting for the child makes sure it has stopped writing before the files are read.
    waitpid(pid, &status, 0);
    for (const char* name : {"/save.json", "/save_backup.json"}) {
      std::string path = dir.Path() + name;
      auto text = ReadFile(path);
      ASSERT_TRUE(text.has_value()) << name << " missing after round " << round;
      // The false turns exceptions off: broken text gives a discarded value to test for.
      auto j = nlohmann::json::parse(*text, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << name << " is not whole after round " << round;
      EXPECT_EQ(j["bulky"]["fill"].get<std::string>().size(), 4u << 20);
    }
  }
}

}  // namespace
}  // namespace nz::test
