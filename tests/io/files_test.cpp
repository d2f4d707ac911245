// Data files: whole-file reads and atomic writes, and the data directory.
#include "engine/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "../common/test_env.h"
#include "engine/log.h"

namespace nz::test {
namespace {

namespace fs = std::filesystem;

TEST(Files, WriteAndReadBack) {
  TempDir dir;
  std::string path = dir / "save.json";
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(ReadFile(path).has_value());
  // The explicit length of 5 keeps the zero byte and what follows it. Built from the pointer
  // alone, the string would end after "a".
  std::string binary("a\0b\xff\n", 5);
  ASSERT_TRUE(WriteFileAtomic(path, binary));
  EXPECT_EQ(ReadFile(path), binary);
  // An empty file is not a missing one: the read gives an empty string, not an empty optional.
  ASSERT_TRUE(WriteFileAtomic(path, ""));
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_TRUE(FileExists(path));
  // Nothing but the target is left beside it.
  size_t entries = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
  EXPECT_EQ(entries, 1u);
  EXPECT_FALSE(ReadFile(dir.Path()).has_value()) << "a directory is not a file";
  EXPECT_FALSE(FileExists(dir.Path()));
}

TEST(Files, ReadsRefuseWhatIsNoOrdinaryFileAndWhatIsTooLarge) {
  TempDir dir;
  ASSERT_TRUE(WriteFileAtomic(dir / "ten.json", "0123456789"));
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);  // a writer never comes
  fs::create_directories(dir / "folder");
  struct {
    std::string path;
    // The /dev/zero row allows SIZE_MAX so that the cap cannot be what refuses it; only the kind
    // of file can.
    size_t max;
    bool read;
    ReadFailure why;
  } cases[] = {
      {dir / "ten.json", 10, true, ReadFailure::None},  // exactly at the cap
      {dir / "ten.json", 9, false, ReadFailure::TooLarge},
      {dir / "none.json", 10, false, ReadFailure::Missing},
      {dir / "folder", 10, false, ReadFailure::NotRegular},
      {dir / "pipe.json", 10, false, ReadFailure::NotRegular},
      {"/dev/zero", SIZE_MAX, false, ReadFailure::NotRegular},
  };
  for (auto& c : cases) {
    // Starts at a value no row expects, so a read that left it untouched would fail, even a
    // successful one, which must set None.
    ReadFailure why = ReadFailure::Unreadable;
    auto text = ReadFile(c.path, c.max, &why);
    EXPECT_EQ(text.has_value(), c.read) << c.path << " " << c.max;
    EXPECT_EQ(why, c.why) << c.path << " " << c.max;
  }
}

TEST(Files, WriteIntoAMissingFolderFailsAndSaysSo) {
  TempDir dir;
  LogCapture logs;
  EXPECT_FALSE(WriteFileAtomic(dir / "no/such/folder/save.json", "{}"));
  EXPECT_TRUE(logs.Contains("Cannot write"));
  ASSERT_TRUE(EnsureDir(dir / "no/such/folder"));
  EXPECT_TRUE(WriteFileAtomic(dir / "no/such/folder/save.json", "{}"));
  EXPECT_TRUE(EnsureDir(dir / "no/such/folder")) << "already there";
  // By now save.json is an ordinary file, so no folder can be made beneath it.
  EXPECT_FALSE(EnsureDir(dir / "no/such/folder/save.json/sub"));
}

// A writer killed at any moment leaves the old file or the new one, never a mix or a stub.
TEST(Files, AKilledWriterLeavesTheOldOrTheNewFile) {
  TempDir dir;
  std::string path = dir / "save.json";
  // Both are 1 MiB of a single letter, so a mixed or cut-off file equals neither.
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  ASSERT_TRUE(WriteFileAtomic(path, a));
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      // Even rounds write b and odd ones a, without end, so the kill can fall at any stage of a
      // write.
      for (int i = 0;; ++i) {
        WriteFileAtomic(path, i % 2 ? a : b);
        // After i == 1 each content has been written once, and the byte tells the parent so. On
        // failure _exit leaves at once, without running the test program's own cleanup in the
        // child.
        if (i == 1 && ::write(fds[1], "x", 1) != 1) ::_exit(3);
      }
    }
    ::close(fds[1]);
    char c;
    // Waits for the child's first two writes. The parent has closed its own write end, so a child
    // that died early gives 0 here and not a hang.
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    ::usleep(1000 * (round * 3));  // land at a different moment of the write each round
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    // The child has been killed and reaped, so nothing writes while this reads.
    auto got = ReadFile(path);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(*got == a || *got == b) << "size " << got->size();
  }
  // The next write clears what the killed writers left beside the file.
  ASSERT_TRUE(WriteFileAtomic(path, "{}"));
  size_t entries = std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator());
  EXPECT_EQ(entries, 1u);
}

TEST(Files, DefaultDataDirFollowsXdg) {
  const char* savedXdg = std::getenv("XDG_DATA_HOME");
  const char* savedHome = std::getenv("HOME");
  // The values are copied before the first setenv, because changing the environment may invalidate
  // the pointers getenv returned.
  std::string xdg = savedXdg ? savedXdg : "", home = savedHome ? savedHome : "";
  ::setenv("XDG_DATA_HOME", "/data/xdg", 1);
  EXPECT_EQ(DefaultDataDir(), "/data/xdg/nazotoki");
  ::setenv("XDG_DATA_HOME", "relative/dir", 1);  // ignored, as if unset
  ::setenv("HOME", "/home/player", 1);
  EXPECT_EQ(DefaultDataDir(), "/home/player/.local/share/nazotoki");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DefaultDataDir(), "/home/player/.local/share/nazotoki");
  // If the variable was unset at the start, the unsetenv above has already put that state back.
  if (savedXdg) ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  if (savedHome) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace nz::test
