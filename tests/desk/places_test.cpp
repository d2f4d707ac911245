// Where a checker finding is shown: every member and list entry of a story by its path, and the
// path each kind of finding is about.
#include <gtest/gtest.h>

#include "content/content_check.h"
#include "content/content_reader.h"
#include "content/json_places.h"

namespace nz {
namespace {

// Two lines of talks, written as a writer lays them out by hand.
const char* kStory =
    "{\"status\": {\"trap_count\": -1}, \"status_android\": {},\n"
    " \"data_android\": [{\"chapter_name\": \"c\", \"Section\": [{\"talk\": [\n"
    "   {\"id\": 1, \"text\": \"a \\\"quoted\\\" line\", \"jump\": 9},\n"
    "   {\"id\": 2, \"move\": \"wobble\", \"speeker\": [1, {\"x\": 2}]}]}]}]}";

struct PlaceRow {
  const char* path;
  int line, column;
};

TEST(JsonPlaces, FindsEveryMemberAndEntryAtItsKey) {
  JsonPlaces places(kStory);
  const PlaceRow rows[] = {
      {"", 1, 1},
      {"status.trap_count", 1, 13},
      {"data_android[0]", 2, 19},
      {"data_android[0].section[0].talk[0]", 3, 4},
      {"data_android[0].section[0].talk[0].jump", 3, 43},  // after a string with escapes
      {"data_android[0].section[0].talk[1].move", 4, 14},
      {"data_android[0].section[0].talk[1].speeker[1].x", 4, 48},
      {"DATA_ANDROID[0].SECTION[0].TALK[1].ID", 4, 5},  // keys match ignoring case
  };
  for (const auto& r : rows) {
    int line = 0, column = 0;
    auto at = places.Find(r.path);
    ASSERT_TRUE(at.has_value()) << r.path;
    places.LineColumn(at->key, line, column);
    EXPECT_EQ(line, r.line) << r.path;
    EXPECT_EQ(column, r.column) << r.path;
  }
  EXPECT_FALSE(places.Find("data_android[0].section[0].talk[2]"));
  // A path that is not there is shown at the nearest thing around it that is.
  int line = 0, column = 0;
  places.Locate("data_android[0].section[0].talk[1].illust", line, column);
  EXPECT_EQ(line, 4);
  EXPECT_EQ(column, 4);
}

TEST(JsonPlaces, KeepsWhatItFoundBeforeAFault) {
  JsonPlaces places("{\"a\": 1,\n \"b\": [1, 2,, 3], \"c\": 4}");
  EXPECT_TRUE(places.Find("a"));
  EXPECT_TRUE(places.Find("b[1]"));
  EXPECT_FALSE(places.Find("c"));
  int line = 0, column = 0;
  places.Locate("c", line, column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 1);
}

TEST(JsonPlaces, AMemberGivenTwiceHasBothPlaces) {
  JsonPlaces places("{\"a\": 1,\n \"a\": 2}");
  ASSERT_TRUE(places.Find("a", 1));
  int line = 0, column = 0;
  places.LineColumn(places.Find("a", 1)->key, line, column);
  EXPECT_EQ(line, 2);
  EXPECT_EQ(column, 2);
}

TEST(ProblemPath, NamesTheMemberEachFindingIsAbout) {
  RemoteData data;
  ContentError e;
  ASSERT_TRUE(ReadRemoteData(kStory, data, &e)) << e.ToString();
  ContentCheckOptions opt;
  opt.textRepairs = {"line 7, column 3: invalid UTF-8 replaced by U+FFFD"};
  opt.duplicates = {"data_android[0].chapter_name is given more than once (the game takes the last)"};
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& p : CheckContent(data, opt)) {
    int line = 0, column = 0;
    std::string path = ProblemPath(p, data, &line, &column);
    if (line) path = std::to_string(line) + ":" + std::to_string(column);
    got.emplace_back(p.message.substr(0, 14), path);
  }
  const std::vector<std::pair<std::string, std::string>> want = {
      {"line 7, column", "7:3"},
      {"data_android[0", "data_android[0].chapter_name"},
      {"status.trap_co", "status.trap_count"},
      {"jump 9 matches", "data_android[0].section[0].talk[0].jump"},
      {"unknown move \"", "data_android[0].section[0].talk[1].move"},
  };
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace nz
