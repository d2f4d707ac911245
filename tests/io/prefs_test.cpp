// The preference store: defaults, reopening, a process killed while writing, damaged files.
#include "engine/prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../common/test_env.h"
#include "engine/log.h"

namespace nz::test {
namespace {

TEST(Prefs, KeysNeverWrittenReadAsZeroAndEmpty) {
  TempDir dir;
  Prefs p(dir / "prefs.db");
  ASSERT_TRUE(p.Ok());
  EXPECT_EQ(p.GetInt("last_chapter"), 0);
  EXPECT_EQ(p.GetString("hint_1_2"), "");
  EXPECT_FALSE(p.HasKey("last_chapter"));
  p.SetInt("count", 3);
  p.SetString("name", "x");
  // A key read as the other type gives the fallback, not a converted value.
  EXPECT_EQ(p.GetString("count"), "");
  EXPECT_EQ(p.GetInt("name"), 0);
  // The caller's own fallback replaces the default 0 when the key is absent.
  EXPECT_EQ(p.GetInt("never", 7), 7);
}

TEST(Prefs, ValuesSurviveReopening) {
  TempDir dir;
  std::vector<std::string> seen;
  {
    Prefs p(dir / "prefs.db");
    p.SetWriteObserver(
        [&](const std::string& k, const std::string& v) { seen.push_back(k + "=" + v); });
    p.SetInt("last_chapter", 2);
    // This is -(2^53 + 1), which a double cannot hold: a store that went through floating point
    // would return -9007199254740992.
    p.SetInt("big", INT64_C(-9007199254740993));
    // The quotes, the semicolon and the "--" would break or cut short an SQL statement if the
    // value were pasted into its text, and the Japanese checks that UTF-8 comes back byte for
    // byte.
    p.SetString("hint", "開いた \"ヒント\" ';--");
    // A stored empty string is not the same as a missing key: GetString gives "" for both, so
    // HasKey is what tells them apart below.
    p.SetString("empty", "");
    p.SetInt("retyped", 5);
    // Writing a key again with the other type replaces both its value and its type.
    p.SetString("retyped", "now text");
    p.SetInt("gone", 1);
    p.DeleteKey("gone");
  }
  EXPECT_EQ(seen.front(), "last_chapter=2");
  // Seven Set calls were made, the two on "retyped" counted separately. DeleteKey does not reach
  // the observer, or there would be eight.
  EXPECT_EQ(seen.size(), 7u);
  Prefs p(dir / "prefs.db");
  EXPECT_EQ(p.GetInt("last_chapter"), 2);
  EXPECT_EQ(p.GetInt("big"), INT64_C(-9007199254740993));
  EXPECT_EQ(p.GetString("hint"), "開いた \"ヒント\" ';--");
  EXPECT_TRUE(p.HasKey("empty"));
  EXPECT_EQ(p.GetString("retyped"), "now text");
  EXPECT_FALSE(p.HasKey("gone"));
  p.DeleteAll();
  // p is still open here, so the second connection sees the deletion only if DeleteAll has
  // committed it.
  Prefs again(dir / "prefs.db");
  EXPECT_FALSE(again.HasKey("last_chapter"));
}

TEST(Prefs, EachWriteIsOnDiskAtOnceUnlessDeferred) {
  TempDir dir;
  Prefs writer(dir / "prefs.db");
  writer.SetInt("now", 1);
  // The deferred write stays in the writer's open transaction, so another connection cannot see it
  // until Flush.
  writer.SetInt("later", 2, /*flush=*/false);
  {
    Prefs reader(dir / "prefs.db");  // a second connection sees only what is committed
    EXPECT_EQ(reader.GetInt("now"), 1);
    EXPECT_FALSE(reader.HasKey("later"));
  }
  writer.Flush();
  Prefs reader(dir / "prefs.db");
  EXPECT_EQ(reader.GetInt("later"), 2);
}

// A child writes in a loop and reports each write once SetInt has returned; it is killed at some
// point. Every reported write must be in the store, and the store must open.
TEST(Prefs, KilledWhileWritingKeepsEveryFinishedWrite) {
  // The directory outlives the rounds, so rounds two and three reopen the store that the killed
  // child left behind, while each child starts counting from 1 again.
  TempDir dir;
  std::string path = dir / "prefs.db";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int fds[2];
    // The pipe carries the child's reports. Its contents outlive the child, so reports sent just
    // before the kill can still be read.
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Prefs p(path);
      for (int64_t i = 1;; ++i) {
        // Text goes first and the counter second, each committed by its own call. A kill between
        // the two leaves the text one ahead, which the checks below allow for.
        p.SetString("text", "value " + std::to_string(i));
        p.SetInt("counter", i);
        // Eight bytes are far below the size up to which pipe writes are atomic, so the parent
        // never reads half a number. The child leaves by _exit, so it does not run the test
        // program's own exit work.
        if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(3);
      }
    }
    ::close(fds[1]);
    // The parent has closed its copy of the write end, so the child holds the only one and read
    // returns 0 once the child is dead; otherwise the draining loop would block forever. The kill
    // comes after at least 20, 40 and 60 reports in the three rounds.
    int64_t last = 0, v = 0;
    // Let it get going (the first round creates the file), then kill it mid-loop.
    while (last < 20 * (round + 1) && ::read(fds[0], &v, sizeof v) == sizeof v) last = v;
    ::kill(pid, SIGKILL);
    while (::read(fds[0], &v, sizeof v) == sizeof v) last = v;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Shows that the child died from the signal and did not leave through _exit(3) after a failed
    // report.
    ASSERT_TRUE(WIFSIGNALED(status));

    Prefs p(path);
    ASSERT_TRUE(p.Ok());
    int64_t counter = p.GetInt("counter");
    EXPECT_GE(counter, last) << "a reported write is missing";
    // The child can die after SetInt returned but before it reported, so the store may be one
    // ahead: with 40 as the last report, the counter is 40 or 41.
    EXPECT_LE(counter, last + 1);
    // The text is written first, so it is never behind the counter.
    std::string text = p.GetString("text");
    // With the counter at 41, the text is "value 41", or "value 42" if the kill fell between the
    // two writes of the next pass.
    EXPECT_TRUE(text == "value " + std::to_string(counter) ||
                text == "value " + std::to_string(counter + 1))
        << text << " with counter " << counter;
    // A kill has to be recovered from within the file itself; setting it aside would lose the
    // finished writes.
    EXPECT_FALSE(std::filesystem::exists(path + ".corrupt"));
  }
}

TEST(Prefs, DamagedFilesAreSetAsideAndTheStoreStartsAfresh) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*damage)(const std::string& path);
  } cases[] = {
      {"not a database at all",
       [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "{\"save\": 1}"; }},
      {"header overwritten",
       [](const std::string& path) {
         // Opening for both in and out keeps the existing contents, so only the first 24 bytes
         // change, and they cover SQLite's 16-byte signature.
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         f.write("garbage garbage garbage!", 24);
       }},
      {"pages overwritten",
       [](const std::string& path) {
         std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
         // The first 4096 bytes, header included, stay intact, so the file still begins like a
         // database and the damage lies in bytes 4096 to 12287.
         f.seekp(4096);
         std::string junk(8192, '\xA5');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "prefs.db";
    {
      Prefs p(path);
      // 300 values of 40 bytes are 12000 bytes before keys and overhead, enough for the table to
      // reach into the overwritten range. The writes are deferred so that one Flush commits them
      // together.
      for (int i = 0; i < 300; ++i)
        p.SetString("key" + std::to_string(i), std::string(40, 'x'), false);
      p.Flush();
    }
    // Closing the last connection folded the write-ahead log into the file: the damage hits the
    // real pages.
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
    c.damage(path);
    LogCapture logs;
    {
      Prefs p(path);
      EXPECT_TRUE(p.Ok());
      p.SetInt("after", 1);
    }
    // A fresh connection shows that the value reached the disk and was not just held by the object
    // that met the damage.
    Prefs p(path);
    EXPECT_EQ(p.GetInt("after"), 1) << "saves again after the damage";
  }
}

TEST(Prefs, AStoreOfAnotherLayoutIsSetAsideKeepingWhatItHolds) {
  struct Case {
    const char* what;
    // The first three layouts hold both keys in a readable form, and their values must be carried
    // over. The view selects from an empty table and the last table has no key column, so those
    // two expect the defaults.
    const char* sql;  // builds the other layout
    int64_t furthest;  // what "hint_count" reads once reopened (0: nothing to keep)
    std::string name;  // what "name" reads
  } cases[] = {
      {"a value column instead of two",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY, value);"
       "INSERT INTO prefs VALUES ('hint_count', 3), ('name', 'Hayato');",
       3, "Hayato"},
      {"no type column",
       "CREATE TABLE prefs (key TEXT PRIMARY KEY, int_value INTEGER, text_value TEXT);"
       "INSERT INTO prefs VALUES ('hint_count', 5, NULL), ('name', NULL, 'Ayane');",
       5, "Ayane"},
      {"a key that is not unique",
       "CREATE TABLE prefs (key TEXT, type INTEGER, int_value INTEGER, text_value TEXT);"
       "INSERT INTO prefs VALUES ('hint_count', 0, 7, NULL), ('name', 1, NULL, 'Kiri');",
       7, "Kiri"},
      {"a view", "CREATE TABLE other (k TEXT); CREATE VIEW prefs AS SELECT k AS key FROM other;",
       0, ""},
      {"no key column", "CREATE TABLE prefs (a INTEGER, b TEXT); INSERT INTO prefs VALUES (1, 'x');",
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path = dir / "prefs.db";
    {
      sqlite3* db = nullptr;
      // Built with SQLite directly, since Prefs would create its own table first. The connection
      // is closed before Prefs opens the file.
      ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    LogCapture logs;
    {
      Prefs p(path);
      EXPECT_TRUE(p.Ok());
      EXPECT_EQ(p.GetInt("hint_count"), c.furthest);
      EXPECT_EQ(p.GetString("name"), c.name);
      p.SetInt("after", 1);
    }
    EXPECT_TRUE(logs.Contains("had an unexpected table layout; moved to " + path + ".corrupt"));
    EXPECT_TRUE(std::filesystem::exists(path + ".corrupt"));
    // The first open has already moved the old file away, so what is read here can only come from
    // the new store.
    Prefs p(path);
    EXPECT_EQ(p.GetInt("after"), 1) << "saves again";
    EXPECT_EQ(p.GetInt("hint_count"), c.furthest) << "what the old store held is kept on disk";
    EXPECT_EQ(p.GetString("name"), c.name);
  }
}

// A full disk, made in a child process by capping the size of the files it may write: every
// write of the session fails, and the store says so once, never "no transaction is active".
// The values stay in memory and go to disk with the first write that fits again.
TEST(Prefs, AFullDiskIsLoggedOnceAndTheValuesGoOutWithTheNextWriteThatFits) {
  TempDir dir;
  const std::string path = dir / "prefs.db";
  { Prefs p(path); p.SetInt("before", 1); }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    LogCapture logs;
    Prefs p(path);
    int told = 0;
    p.SetFailureObserver([&] { ++told; });
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the cap fails instead of ending the process
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    rlimit cap = was;
    cap.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &cap);
    for (int i = 0; i < 5; ++i) p.SetString("big" + std::to_string(i), std::string(200 * 1024, 'x'));
    int failed = 0, rollback = 0;
    for (const auto& line : logs.Lines()) {
      failed += line.find("progress cannot be kept") != std::string::npos;
      rollback += line.find("rollback") != std::string::npos;
    }
    const bool full = p.CannotKeep() && told == 1;
    const bool inMemory = p.GetString("big4").size() == 200 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &was);
    p.SetInt("after", 2);
    const bool again = !p.CannotKeep() && logs.Contains("progress is kept again");
    ::_exit((failed == 1 ? 0 : 1) | (rollback == 0 ? 0 : 2) | (full ? 0 : 4) | (inMemory ? 0 : 8) |
            (again ? 0 : 16) | (logs.Lines().size() <= 3 ? 0 : 32));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the failure is logged once";
  EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "no rollback of a transaction already gone";
  EXPECT_EQ(WEXITSTATUS(status) & 4, 0) << "the store says it cannot keep, once";
  EXPECT_EQ(WEXITSTATUS(status) & 8, 0) << "the values stay in memory";
  EXPECT_EQ(WEXITSTATUS(status) & 16, 0) << "a write that fits again is kept and said";
  EXPECT_EQ(WEXITSTATUS(status) & 32, 0) << "a few lines, not one a write";
  Prefs p(path);
  EXPECT_EQ(p.GetInt("before"), 1);
  EXPECT_EQ(p.GetInt("after"), 2);
  EXPECT_EQ(p.GetString("big4").size(), 200u * 1024) << "held back, then written with the next";
}

TEST(Prefs, NoDataDirectoryKeepsValuesInMemory) {
  LogCapture logs;
  Prefs p("/nonexistent/dir/prefs.db");
  EXPECT_FALSE(p.Ok());
  p.SetInt("k", 4);
  EXPECT_EQ(p.GetInt("k"), 4);
  EXPECT_TRUE(logs.Contains("preferences kept in memory"));
  EXPECT_TRUE(p.CannotKeep());
  Prefs memory("");
  EXPECT_FALSE(memory.CannotKeep());
  EXPECT_TRUE(memory.Ok());
  memory.SetString("s", "v");
  EXPECT_EQ(memory.GetString("s"), "v");
}

}  // namespace
}  // namespace nz::test
