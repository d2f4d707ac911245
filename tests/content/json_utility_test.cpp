// JsonUtility_QZ: typed reads that never throw, their warnings and the dump of the object.
#include "content/json_utility.h"

#include <gtest/gtest.h>

#include "engine/log.h"

namespace nz {
namespace {

using nlohmann::json;

// The values sit at the edges the tests need: "big" is beyond the 32-bit maximum of 2147483647 but
// fits in 64 bits, and "ratio" is exactly halfway between two integers.
json Reply() {
  return json::parse(R"({"app_url": "https://example.com/app", "count": 3, "ratio": 2.5,
                         "nothing": null, "flag": true, "big": 5000000000,
                         "list": [1, "two", null], "obj": {"inner": 1}})");
}

// Matches the whole line, so the spacing in the expected texts counts, including the two spaces
// before "key=" in the failure line.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return std::string::npos;
}

TEST(JsonUtility, StringKeyHoldingANumberFailsWithNotMatchAndADump) {
  LogCapture log;
  // Starts with a value so that the check for "" shows that a failed read clears its output
  // instead of leaving it alone.
  std::string s = "stale";
  EXPECT_FALSE(JsonUtility_QZ::GetData(Reply(), "count", s));
  EXPECT_EQ(s, "");
  auto lines = log.Lines();
  // needType is the type the caller asked for and valueType the type found in the JSON.
  size_t warn = IndexOf(lines,
                        "JsonUtility#GetData not match type. needType=string valueType=int64 "
                        "key=[count]");
  size_t fail = IndexOf(lines, "JsonUtility#GetData fail type=string  key=[count]");
  size_t start = IndexOf(lines, "===== START =========================");
  size_t end = IndexOf(lines, "====== END ========================");
  ASSERT_NE(warn, std::string::npos);
  ASSERT_NE(fail, std::string::npos);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(warn, fail);
  // The dump follows the failure line directly, and its end marker is the last line logged for the
  // call.
  EXPECT_EQ(start, fail + 1);
  EXPECT_EQ(end, lines.size() - 1);

  // The same key read as an int succeeds, quietly.
  log.Clear();
  int n = 0;
  EXPECT_TRUE(JsonUtility_QZ::GetData(Reply(), "count", n));
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(log.Lines().empty());
}

TEST(JsonUtility, NullIntegerFailsButAnOptionalIntTakesNothing) {
  LogCapture log;
  int n = 7;
  // A null cannot be held by a plain int, so the read fails and the 7 becomes 0. For the optional
  // below, null is a proper value: the read succeeds, the 4 is dropped and nothing is logged.
  EXPECT_FALSE(JsonUtility_QZ::GetData(Reply(), "nothing", n));
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(log.Contains("JsonUtility#GetData value is null. needType=int32 key=[nothing]"));
  EXPECT_TRUE(log.Contains("JsonUtility#GetData fail type=int32  key=[nothing]"));

  log.Clear();
  std::optional<int> opt = 4;
  EXPECT_TRUE(JsonUtility_QZ::GetData(Reply(), "nothing", opt));
  EXPECT_FALSE(opt.has_value());
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(JsonUtility_QZ::GetData(Reply(), "count", opt));
  EXPECT_EQ(opt, 3);
}

TEST(JsonUtility, AFractionReadAsAnIntegerRoundsToNearestTiesToEven) {
  // Truncation, rounding half up and rounding half away from zero each miss some of these.
  struct {
    double value;
    // For example, truncation turns 3.5 into 3 where 4 is wanted, and both other ways of rounding
    // halves turn 2.5 into 3 where 2 is wanted.
    int64_t want;
  } cases[] = {{2.5, 2},   {3.5, 4},   {-2.5, -2}, {-3.5, -4}, {2.4999, 2}, {2.6, 3},
               {-2.6, -3}, {0.5, 0},   {1.5, 2},   {-0.5, 0},  {7.0, 7},    {-0.4, 0}};
  for (const auto& c : cases) {
    json d = {{"v", c.value}};
    // 99 is not among the wanted results, so an output that was never written shows up as a
    // mismatch.
    int32_t i32 = 99;
    int64_t i64 = 99;
    EXPECT_TRUE(JsonUtility_QZ::GetData(d, "v", i32)) << c.value;
    EXPECT_TRUE(JsonUtility_QZ::GetData(d, "v", i64)) << c.value;
    EXPECT_EQ(i32, c.want) << c.value;
    EXPECT_EQ(i64, c.want) << c.value;
  }
  // The edges of int: 2147483647.4 still fits, 2147483647.5 rounds past it and is refused.
  LogCapture log;
  int32_t v = 5;
  EXPECT_TRUE(JsonUtility_QZ::GetData(json{{"v", 2147483647.4}}, "v", v));
  EXPECT_EQ(v, 2147483647);
  EXPECT_FALSE(JsonUtility_QZ::GetData(json{{"v", 2147483647.5}}, "v", v));
  EXPECT_EQ(v, 0);
  // The range is checked after rounding: -2147483648.5 lies below the smallest int but rounds to
  // -2147483648. At the upper end, the even neighbour of 2147483647.5 is 2147483648, which does
  // not fit.
  EXPECT_TRUE(JsonUtility_QZ::GetData(json{{"v", -2147483648.5}}, "v", v));
  EXPECT_EQ(v, -2147483648) << "a tie to the even end still fits";
}

struct ConvRow {
  const char* key;
  // Returns true only when the read succeeds with the right value, so a wrong value in a row
  // marked true fails as well.
  std::function<bool(const json&)> read;  // reads the key and checks the value
  bool ok;
};

TEST(JsonUtility, NumericConversionsTable) {
  const json r = Reply();
  const ConvRow rows[] = {
      {"count",
       [](const json& d) {
         int64_t v;
         return JsonUtility_QZ::GetData(d, "count", v) && v == 3;
       },
       true},
      {"big",
       [](const json& d) {
         int64_t v;
         return JsonUtility_QZ::GetData(d, "big", v) && v == 5000000000;
       },
       true},
      {"big",
       [](const json& d) {
         int v = 1;
         // Joined with "or" because the row expects false: both a read that succeeds and an output
         // not reset to 0 would make it true.
         return JsonUtility_QZ::GetData(d, "big", v) || v != 0;
       },
       false},
      {"ratio",
       [](const json& d) {
         int v;
         return JsonUtility_QZ::GetData(d, "ratio", v) && v == 2;
       },
       true},  // ties to even
      {"ratio",
       [](const json& d) {
         double v;
         return JsonUtility_QZ::GetData(d, "ratio", v) && v == 2.5;
       },
       true},
      {"count",
       [](const json& d) {
         float v;
         return JsonUtility_QZ::GetData(d, "count", v) && v == 3.0f;
       },
       true},
      {"flag",
       [](const json& d) {
         int v;
         // A JSON true reads as 1, and in the next row the number 3 reads as true.
         return JsonUtility_QZ::GetData(d, "flag", v) && v == 1;
       },
       true},
      {"count",
       [](const json& d) {
         bool v;
         return JsonUtility_QZ::GetData(d, "count", v) && v;
       },
       true},
      {"app_url",
       [](const json& d) {
         int v;
         return JsonUtility_QZ::GetData(d, "app_url", v);
       },
       false},
      {"app_url",
       [](const json& d) {
         std::string v;
         return JsonUtility_QZ::GetData(d, "app_url", v) && v == "https://example.com/app";
       },
       true},
      {"nothing",
       [](const json& d) {
         // Unlike an int, a string accepts null: the read succeeds and the old "x" is replaced by
         // an empty string.
         std::string v = "x";
         return JsonUtility_QZ::GetData(d, "nothing", v) && v.empty();
       },
       true},
      {"list",
       [](const json& d) {
         json::array_t v;
         return JsonUtility_QZ::GetData(d, "list", v) && v.size() == 3;
       },
       true},
      {"list",
       [](const json& d) {
         json::object_t v;
         // An array is not turned into an object, so asking for the wrong kind of container fails.
         return JsonUtility_QZ::GetData(d, "list", v);
       },
       false},
      {"obj",
       [](const json& d) {
         json v;
         return JsonUtility_QZ::GetData(d, "obj", v) && v["inner"] == 1;
       },
       true},
      {"missing",
       [](const json& d) {
         int v;
         return JsonUtility_QZ::GetData(d, "missing", v);
       },
       false},
  };
  for (const auto& row : rows) {
    LogCapture log;
    EXPECT_EQ(row.read(r), row.ok) << row.key;
  }
}

TEST(JsonUtility, MissingKeyAndOverflowWarnings) {
  LogCapture log;
  int v = 0;
  EXPECT_FALSE(JsonUtility_QZ::GetData(Reply(), "image_url", v));
  EXPECT_TRUE(log.Contains("JsonUtility#GetData not found key=[image_url]"));
  log.Clear();
  EXPECT_FALSE(JsonUtility_QZ::GetData(Reply(), "big", v));
  // An overflow logs two lines: this one, with the error text after "e=", and then the general
  // failure line, which has two spaces before "key=".
  EXPECT_TRUE(log.Contains("JsonUtility#GetData fail type=int32 key=[big] e="));
  EXPECT_TRUE(log.Contains("JsonUtility#GetData fail type=int32  key=[big]"));
}

TEST(JsonUtility, NotAnObjectIsAFailureNotACrash) {
  LogCapture log;
  int v = 0;
  EXPECT_FALSE(JsonUtility_QZ::GetData(json(), "a", v));
  EXPECT_FALSE(JsonUtility_QZ::GetData(json::array({1, 2}), "a", v));
  EXPECT_FALSE(JsonUtility_QZ::IsKeyData(json(), "a"));
  // The type is blank because data that is null is refused before the wanted type comes into it.
  EXPECT_TRUE(log.Contains("JsonUtility#GetData fail type= key=[a] e=data is null"));
  EXPECT_TRUE(JsonUtility_QZ::IsKeyData(Reply(), "flag"));
  // Keys are compared with their case: "flag" exists and "Flag" does not.
  EXPECT_FALSE(JsonUtility_QZ::IsKeyData(Reply(), "Flag"));
}

TEST(JsonUtility, DumpLinesAndMarkers) {
  LogCapture log;
  JsonUtility_QZ::DumpLog(json::parse(R"({"a": "x", "b": null, "c": [1, {"d": 2}]})"), "");
  // Object members print as key[name] and array elements as their index. Each nested container
  // adds four spaces, so its markers stand two deeper than the entry that holds it and its entries
  // two deeper again. A null prints empty brackets before its type.
  const std::vector<std::string> expected = {
      "===== START =========================",
      "  key[a] = [x] string",
      "  key[b] = [] null",
      "  key[c] = [array] array",
      "    ----- start -------------------------",
      "      0 = [1] int64",
      "      1 = [object] object",
      "        ----- start -------------------------",
      "          key[d] = [2] int64",
      "        ----- end -------------------------",
      "    ----- end -------------------------",
      "====== END ========================",
  };
  EXPECT_EQ(log.Lines(), expected);

  log.Clear();
  // A null document still prints the outer pair of markers, with nothing between them.
  JsonUtility_QZ::DumpLog(json(), "");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"===== START =========================",
                                                   "====== END ========================"}));
}

TEST(JsonUtility, TypeHelpers) {
  EXPECT_TRUE(JsonUtility_QZ::IsNullable<std::optional<int>>());
  EXPECT_FALSE(JsonUtility_QZ::IsNullable<int>());
  // The same 0 that a failed int read leaves in its output in the tests above.
  EXPECT_EQ(JsonUtility_QZ::GetDefaultValue<int>(), 0);
  EXPECT_EQ(JsonUtility_QZ::GetDefaultValue<std::optional<int>>(), std::nullopt);
}

TEST(ParseSmallJson, RefusesDeepNestingAndReportsPositions) {
  json out;
  std::string err;
  // The limit of 64 levels stops the parse early, so 100000 open brackets give an error message
  // instead of exhausting the stack.
  EXPECT_FALSE(ParseSmallJson(std::string(100000, '['), out, &err));
  EXPECT_NE(err.find("nested deeper than 64"), std::string::npos) << err;
  EXPECT_FALSE(ParseSmallJson("{\"a\":\n 1,}", out, &err));
  // rfind with position 0 tests for a prefix. After the line break come a space, "1" and a comma,
  // so the closing brace, refused after that comma, is at column 4.
  EXPECT_EQ(err.rfind("line 2, column 4: ", 0), 0u) << err;
  // A failed parse leaves null in the output, not the part read so far.
  EXPECT_TRUE(out.is_null());
  // The byte FF never occurs in UTF-8. This parser refuses it, whereas the content download
  // replaces bad bytes and carries on.
  EXPECT_FALSE(ParseSmallJson("{\"a\": \"\xff\"}", out, &err));
  EXPECT_TRUE(ParseSmallJson(R"({"app_url": "u", "image_url": "i"})", out, &err));
  EXPECT_EQ(out["app_url"], "u");
}

}  // namespace
}  // namespace nz
