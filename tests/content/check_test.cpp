// The content rules beyond readability (nazotoki-check's library), and the checked story access
// that keeps the screens from reading outside the lists.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "content/content_check.h"
#include "content/speaker_name.h"
#include "content/content_reader.h"
#include "engine/log.h"

namespace nz {
namespace {

namespace fs = std::filesystem;

// Parses one JSON text and hands the result on by value. The check is an EXPECT because an ASSERT
// returns without a value and does not compile in a function that returns RemoteData. A text that
// fails to parse therefore marks the test as failed, prints the reader's own error, and still
// passes d on to the caller.
RemoteData Read(const std::string& json) {
  RemoteData d;
  ContentError e;
  EXPECT_TRUE(ReadRemoteData(json, d, &e)) << e.ToString();
  return d;
}

// Chapter 0 holds the given sections (a JSON list of talk lists).
std::string Story(const std::string& sections) {
  // The sections text is pasted in unescaped, so it must be a complete JSON list, brackets
  // included. Both status objects are present, though empty, because a missing one is itself
  // reported, as the rows EmptyAndroidChapters and NoStatus show, and would add lines to each test
  // built on this story.
  return R"({"status": {}, "status_android": {}, "data_android": [{"section": )" + sections + "}]}";
}

// Runs reader and checker in one go and flattens each finding to its full text, place included.
// The note and fatal flags are lost on the way, so tests that care about them call CheckContent
// themselves. When assets is left out, a picture that exists nowhere is not reported: the row
// PuzzleKeepsThePreviousIllustration names one and expects no lines.
std::vector<std::string> Problems(const std::string& json, const std::string& assets = "") {
  ContentCheckOptions opt;
  opt.assetsDir = assets;
  std::vector<std::string> out;
  for (const auto& p : CheckContent(Read(json), opt)) out.push_back(p.ToString());
  return out;
}

// One row of the rule table. The name becomes part of the GoogleTest test name, so it must be
// unique in the table and made of letters, digits and underscores.
struct CheckRow {
  const char* name;
  std::string json;
  // The full lines in the order the checker gives them, which is not strictly story order. In
  // EmptyLists the line about the whole story comes before those of its chapters, and in
  // LoopsOfTalksThatGoOnByThemselves the loop that starts in section 0 is listed after the
  // findings of section 1.
  std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CheckRow. Without it a failing row would be printed as the raw bytes of the struct, which say
// nothing and hold pointers that differ from run to run.
void PrintTo(const CheckRow& r, std::ostream* os) { *os << r.name; }

// Holds no state; it exists to carry the row that GetParam returns.
class Rules : public ::testing::TestWithParam<CheckRow> {};

// Comparing the whole lists makes an extra, missing or reordered line fail as much as a wrong one.
// A new rule in the checker that also fires on an existing row shows up here as a failure of that
// row.
TEST_P(Rules, ReportsExactlyTheseProblems) {
  EXPECT_EQ(Problems(GetParam().json), GetParam().expected);
}

// Where the page counts of OverlongTalkStrings come from: half-width letters go 32 to a line of
// sixteen places, so 16384 of them make 512 lines, and at three lines a page that is 170.67,
// rounded up to 171. The second talk has 8 << 20 = 8388608 letters, hence 262144 lines and 87382
// pages. The length rule starts one byte past 16384, so the first talk escapes it and the hint of
// 16385 does not. Offsets in the ruby messages are bytes: two kanji of three bytes each put the
// bracket at byte 6.
const CheckRow kRules[] = {
    {"Clean",
     Story(R"([{"talk": [{"id": 1, "text": "a", "move": "yoru", "status": "clear"},
                         {"id": 2, "text": "b", "jump": 1}, {"id": 3, "type": "choice", "choice_a": "A",
                          "choice_b": "B", "choice_a_id": 1, "choice_b_id": 2}]}])"),
     {}},
    {"UnknownVocabulary",
     Story(R"([{"talk": [{"id": 1, "type": "etok", "status": "cleared", "move": "shakee"}]}])"),
     {"chapter 0, section 0, talk 0 (id 1): unknown type \"etok\"",
      "chapter 0, section 0, talk 0 (id 1): unknown status \"cleared\"",
      "chapter 0, section 0, talk 0 (id 1): unknown move \"shakee\""}},
    {"JumpToMissingIdAndAcrossSections",
     Story(R"([{"talk": [{"id": 1, "text": "a", "jump": 20}]},
                {"talk": [{"id": 20, "text": "b", "jump": 7}]}])"),
     {"chapter 0, section 1, talk 0 (id 20): jump 7 matches no talk of the chapter"}},
    {"ChoiceFirstInSectionAndMissingIds",
     Story(R"([{"talk": [{"id": 1, "type": "choice", "choice_a": "A", "choice_a_id": 1,
                          "choice_b": "", "choice_b_id": 9}]}])"),
     {"chapter 0, section 0, talk 0 (id 1): a \"choice\" talk cannot be the first of its section "
      "(it shows the talk before it)",
      "chapter 0, section 0, talk 0 (id 1): choice_b is empty",
      "chapter 0, section 0, talk 0 (id 1): choice_b_id 9 matches no talk of the chapter"}},
    {"ClimaxChecksOnlyLabelledChoices",
     Story(R"([{"talk": [{"id": 1, "text": "a"}, {"id": 2, "type": "choice_climax", "choice_a": "A",
                          "choice_a_id": 1, "choice_c": "C", "choice_c_id": 5,
                          "choice_f_id": 99}]}])"),
     {"chapter 0, section 0, talk 1 (id 2): choice_c_id 5 matches no talk of the chapter"}},
    {"EmptyLists",
     R"({"status": {}, "status_android": {},
                      "data_android": [{"section": []}, {"section": [{"talk": []}]}]})",
     {"no chapter has a talk: the story has nothing to play",
      "chapter 0: the chapter has no sections", "chapter 1, section 0: the section has no talks"}},
    {"EmptyAndroidChapters",
     R"({"status": {}, "data": [{"section": []}], "data_android": []})",
     {"no \"status_android\" object: every setting reads as 0",
      "\"data_android\" is an empty list: the story has no chapters"}},
    {"NoStatus",
     R"({"status_android": {}, "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})",
     {"no \"status\" object: the game will not load it"}},
    {"DuplicateIds",
     Story(R"([{"talk": [{"id": 1, "text": "a"}, {"id": 1, "text": "b"}]}])"),
     {"chapter 0, section 0, talk 1 (id 1): id 1 is already used by section 0, talk 0 (jumps go "
      "to the first)"}},
    {"PuzzleFields",
     Story(R"([{"talk": [{"id": 1, "type": "etoki", "answer_w": 0, "answer_h": 10}]}])"),
     {"chapter 0, section 0, talk 0 (id 1): a puzzle with no illustration (none given here or "
      "before)",
      "chapter 0, section 0, talk 0 (id 1): a puzzle with no question",
      "chapter 0, section 0, talk 0 (id 1): the answer region has no area (answer_w 0, "
      "answer_h 10)"}},
    {"PuzzleKeepsThePreviousIllustration",
     Story(R"([{"talk": [{"id": 1, "type": "etoki", "illust": "a", "question": "q",
                          "answer_w": 2, "answer_h": 2},
                         {"id": 2, "type": "etoki", "question": "q", "answer_w": 2,
                          "answer_h": 2}]}])"),
     {}},
    {"NegativeCountsAndShares",
     R"({"status": {"review_count": -1, "trap_time": -1.5, "stage_count": 0},
         "status_android": {"admob_ratio": -5, "question_num": -2147483648000},
         "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})",
     {"status.trap_time is -1.5: a count or share cannot be negative",
      "status.review_count is -1: a count or share cannot be negative",
      "status_android.question_num is -2147483648000: a count or share cannot be negative",
      "status_android.admob_ratio is -5: a count or share cannot be negative"}},
    {"RectangleWeightsForNetworksTheGameLacksOrBelowZero",
     R"({"status": {"rectangle_weights": {"admob1": {"normal": 10, "trap": -1}}},
         "status_android": {"trap_adg_ratio": -2, "admob_ratio": 3,
                            "rectangle_weights": {"admob9": {"normal": 10},
                                                  "adg": {"normal": -5},
                                                  "admob2": {"normal": 0, "trap": 100}}},
         "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})",
     {"status.rectangle_weights.admob1.trap is -1: a count or share cannot be negative",
      "status_android.trap_adg_ratio is -2: a count or share cannot be negative",
      "status_android.rectangle_weights.adg.normal is -5: a count or share cannot be negative",
      "status_android.rectangle_weights.admob9 names no ad network of the game: its weights are "
      "never drawn (the networks: adg, admob1, admob2, admob3)"}},
    // The map given after a fixed key takes that weight: the fixed key's -2 is no longer read.
    {"ARectangleWeightTheMapGivesLater",
     R"({"status": {}, "status_android": {"trap_adg_ratio": -2,
                                        "rectangle_weights": {"adg": {"trap": 0}}},
         "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})",
     {}},
    {"RectangleWeightsOfTheGamesNetworks",
     R"({"status": {}, "status_android": {"admob_ratio_2": 0,
         "rectangle_weights": {"admob1": {"normal": 40, "trap": 10}, "admob3": {"trap": 90},
                               "adg": {"normal": 60}, "admob2": null}},
         "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})",
     {}},
    {"NegativeBeyondSixtyFourBits",
     R"({"status": {"trap_time": -92233720368547758091.5}, "status_android": {"trap_time": -1e30},
         "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})",
     {"status.trap_time is -9.22337e+19: a count or share cannot be negative",
      "status_android.trap_time is -1e+30: a count or share cannot be negative"}},
    {"ShareLinksTheGameWillNotOpen",
     R"J({"status": {"share_link": "javascript:alert(document.cookie)"},
         "status_android": {"share_link": "file:///etc/passwd"},
         "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})J",
     {"status.share_link javascript:alert(document.cookie) will not open (not an http, https or "
      "mailto link)",
      "status_android.share_link file:///etc/passwd will not open (not an http, https or mailto "
      "link)"}},
    {"GoodShareLink",
     R"({"status": {"share_link": "https://example.com/app?id=1"},
         "status_android": {"share_link": "https://example.com/app?id=2"},
         "data": [{"section": [{"talk": [{"id": 1, "text": "a"}]}]}]})",
     {}},
    {"EmptyTalks",
     Story(R"([{"talk": [{"id": 1, "text": "a"}, {"id": 2}, {"id": 3, "text": "", "speaker": "",
                          "illust": ""}, {"id": 4, "bgm": "stop"}, {"id": 5, "illust": "x"}]}])"),
     {"chapter 0, section 0, talk 1 (id 2): the talk is empty: no text, name, picture, sound or "
      "staging",
      "chapter 0, section 0, talk 2 (id 3): the talk is empty: no text, name, picture, sound or "
      "staging"}},
    {"OverlongTalkStrings",
     Story(R"([{"talk": [{"id": 1, "text": ")" + std::string(16384, 'x') + R"("},
                         {"id": 2, "text": ")" +
           std::string(8 << 20, 'x') + R"("},
                         {"id": 3, "text": "a", "hint": ")" +
           std::string(16385, 'x') + R"("}]}])"),
     {"chapter 0, section 0, talk 0 (id 1): text: about 512 lines at the large text size, more "
      "than the message window holds: it shows in 171 pages",
      "chapter 0, section 0, talk 1 (id 2): text: about 262144 lines at the large text size, "
      "more than the message window holds: it shows in 87382 pages",
      "chapter 0, section 0, talk 1 (id 2): text is 8388608 bytes long (more than 16384 is no "
      "line a player can read)",
      "chapter 0, section 0, talk 2 (id 3): hint is 16385 bytes long (more than 16384 is no line "
      "a player can read)"}},
    {"SelfJumps",
     Story(R"([{"talk": [{"id": 1, "text": "a", "jump": 1},
                         {"id": 2, "text": "b", "move": "noimage", "jump": 2},
                         {"id": 3, "text": "c", "jump": 4}, {"id": 4, "text": "d"}]}])"),
     {"chapter 0, section 0, talk 0 (id 1): jumps to itself: the player can never leave it",
      "chapter 0, section 0, talk 1 (id 2): jumps to itself and goes on by itself: it repeats "
      "without end",
      "chapter 0, section 0, talk 1 (id 2): text: 1 characters on a \"noimage\" talk, "
      "which moves on by itself after 1 s, before it can be read: give the pause a talk of "
      "its own with no text"}},
    {"UnbalancedRuby",
     Story(R"([{"talk": [{"id": 1, "text": "｜桐生《きりゅう》と綾音《あやね》、｜《本》"},
                         {"id": 2, "text": "桐生《きりゅう"}, {"id": 3, "text": "｜桐生です"}]}])"),
     {"chapter 0, section 0, talk 1 (id 2): text: ruby markup at byte 6: 《 with no closing 》 on "
      "its line",
      "chapter 0, section 0, talk 2 (id 3): text: ruby markup at byte 0: ｜ with no reading 《…》 "
      "after it"}},
    {"LoopsOfTalksThatGoOnByThemselves",
     Story(R"([{"talk": [{"id": 1, "text": "a"},
                         {"id": 2, "text": "b", "move": "noimage"},
                         {"id": 3, "text": "c", "move": "kyotyo", "jump": 10}]},
               {"talk": [{"id": 10, "text": "d", "move": "kakudai", "jump": 2},
                         {"id": 20, "text": "e", "move": "noimage", "jump": 21},
                         {"id": 21, "text": "f", "move": "noimage", "jump": 22},
                         {"id": 22, "text": "g", "jump": 20}]}])"),
     {"chapter 0, section 0, talk 1 (id 2): text: 1 characters on a \"noimage\" talk, "
      "which moves on by itself after 1 s, before it can be read: give the pause a talk of "
      "its own with no text",
      "chapter 0, section 0, talk 2 (id 3): text: 1 characters on a \"kyotyo\" talk, "
      "which moves on by itself after 0.52 s, before it can be read: give the pop-in a talk of "
      "its own with no text",
      "chapter 0, section 1, talk 1 (id 20): text: 1 characters on a \"noimage\" talk, "
      "which moves on by itself after 1 s, before it can be read: give the pause a talk of "
      "its own with no text",
      "chapter 0, section 1, talk 2 (id 21): text: 1 characters on a \"noimage\" talk, "
      "which moves on by itself after 1 s, before it can be read: give the pause a talk of "
      "its own with no text",
      "chapter 0, section 0, talk 1 (id 2): the talks with ids 2, 3, 10 go on by themselves in a "
      "loop: the story never stops for a tap"}},
    {"SpeakerTooLongForTheNamePlate",
     Story(
         R"([{"talk": [{"id": 1, "text": "a", "speaker": "一二三四五六七八九十一二三四五六七八九十"},
                         {"id": 2, "text": "b", "speaker": "一二三四五六七八九十一二三四五六七八九十"},
                         {"id": 3, "text": "c", "speaker": "朝霧 ハヤト"}]}])"),
     {"chapter 0, section 0, talk 0 (id 1): speaker \"一二三四五六七八九十一二三四五六七八九十\" "
      "is too "
      "long for the name plate: it shows as \"一二三四五六七八九十一二三…\""}},
    {"AnswerValuesOutOfRange",
     Story(R"([{"talk": [{"id": 1, "type": "etoki", "illust": "a", "question": "q",
                          "answer_x": 1000000, "answer_y": -2147483648, "answer_w": 2147483647,
                          "answer_h": -1000001}]}])"),
     {"chapter 0, section 0, talk 0 (id 1): answer_y -2147483648 is out of range (at most 1000000 "
      "either way)",
      "chapter 0, section 0, talk 0 (id 1): answer_w 2147483647 is out of range (at most 1000000 "
      "either way)",
      "chapter 0, section 0, talk 0 (id 1): answer_h -1000001 is out of range (at most 1000000 "
      "either way)"}},
};

// The last argument names each test after its row instead of its index, giving for example
// Content/Rules.ReportsExactlyTheseProblems/Clean, so one rule can be run with a filter and keeps
// its name when rows are inserted before it.
INSTANTIATE_TEST_SUITE_P(Content, Rules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// Facts about how the file was fetched and decoded cannot be seen in the parsed story, so they
// travel in the options. The test fills them by hand around a story with no problems of its own,
// which leaves just their lines in the result.
TEST(ReadingFacts, ReportedBeforeTheStoryAndTheMarkOnlyAsANote) {
  ContentCheckOptions opt;
  opt.httpStatus = 500;
  opt.textRepairs = {"line 2, column 7: invalid UTF-8 replaced by U+FFFD"};
  // The count is the total, while textRepairs may list fewer. One repair is listed out of three,
  // so the checker has to add a line for the other 3 - 1 = 2.
  opt.textRepairCount = 3;
  opt.byteOrderMark = true;
  opt.duplicates = {"status.version is given more than once (the game takes the last)"};
  // Each finding is kept with its note flag, since the byte-order mark is expected to be the one
  // entry that is a note and the text alone would not show that.
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& p : CheckContent(Read(Story(R"([{"talk": [{"id": 1, "text": "a"}]}])")), opt))
    got.emplace_back(p.ToString(), p.note);
  // The order is part of the expectation: HTTP status, listed repairs, the remainder of the
  // repairs, the byte-order mark, then duplicate keys.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"the server answered HTTP 500 (the game reads the body whatever the status)",
                      false},
                     {"line 2, column 7: invalid UTF-8 replaced by U+FFFD", false},
                     {"... and 2 more bytes that are not UTF-8", false},
                     {"the file starts with a UTF-8 byte-order mark; the game skips it", true},
                     {"status.version is given more than once (the game takes the last)", false},
                 }));
  // With the options back at their defaults the same story gives an empty list, which shows that
  // the five lines above came from the options and that the default HTTP status is not reported as
  // an error.
  opt = ContentCheckOptions{};
  EXPECT_TRUE(CheckContent(Read(Story(R"([{"talk": [{"id": 1, "text": "a"}]}])")), opt).empty());
}

// A PNG header is all the size reader needs.
void WritePngHeader(const fs::path& file, uint32_t w, uint32_t h) {
  // The asset folders do not exist yet in a fresh scratch directory, and an ofstream does not
  // create them. This overload throws when it fails, so a bad setup ends the test instead of
  // leaving a missing picture to be reported as a content problem.
  fs::create_directories(file.parent_path());
  // The 33 bytes are the 8-byte signature, the chunk length (13), the type IHDR, its 13 bytes of
  // data and 4 bytes of checksum. The elements not listed start as zero, and the checksum stays
  // zero, so this serves a reader of the header but is no picture to decode.
  unsigned char png[33] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  // PNG stores width and height as big-endian 32-bit numbers at offsets 16 and 20, so the highest
  // byte goes first whatever the byte order of the machine. A width of 750 is 0x02EE and becomes
  // 0, 0, 2, 0xEE.
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    png[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
  }
  // Bit depth and colour type follow the height in IHDR: 8 bits per channel, red, green, blue and
  // alpha.
  png[24] = 8;
  png[25] = 6;
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the checker opens it. Binary mode matters because the signature holds line-ending
  // bytes that a text stream may translate.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<char*>(png), sizeof png);
}

// Gives each test its own small asset tree, so names in a story can be resolved to files.
// GoogleTest builds a new fixture object per test, and with it a new directory.
class AssetChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the template has to be a modifiable
    // string and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "nz_check_XXXXXX").string();
    _dir = mkdtemp(tmpl.data());
    // The size of this picture matters: the region tests compare against 750 x 935. The 10 x 10
    // pictures below are there to be found by name.
    WritePngHeader(_dir / "illust/stage/room.png", 750, 935);
    WritePngHeader(_dir / "illust/character/hayato.png", 10, 10);
    WritePngHeader(_dir / "illust/answer/room_a.png", 10, 10);
    fs::create_directories(_dir / "sound/bgm");
    fs::create_directories(_dir / "sound/se");
    // The sound files end in .ogg and .wav while the stories write night.mp3 or plain door, so
    // these lookups succeed only if the ending typed in the story is dropped and the file's own
    // ending is allowed to differ.
    std::ofstream(_dir / "sound/bgm/night.ogg") << "x";
    std::ofstream(_dir / "sound/se/door.wav") << "x";
  }
  // GoogleTest runs this after a failed test body too, so the scratch tree goes away either way.
  void TearDown() override { fs::remove_all(_dir); }
  fs::path _dir;
};

// The first talk names five things that exist, each of a different kind, and must stay silent; the
// later talks each break one thing. The bgm value stop in the second talk is a command and looks
// for no file.
TEST_F(AssetChecks, EveryNamedPictureAndSoundMustExist) {
  std::string json = Story(R"([{"talk": [
      {"id": 1, "back_image": "room.png", "character": "hayato", "bgm": "night.mp3",
       "se": "door", "answer_image": "room_a.png"},
      {"id": 2, "bgm": "stop", "back_image": "hall.png", "se": "bell.mp3"},
      {"id": 3, "back_image": "hall"},
      {"id": 4, "type": "etoki", "illust": "room.png", "question": "q", "answer_x": 720,
       "answer_y": 900, "answer_w": 100, "answer_h": 10},
      {"id": 5, "type": "etoki", "illust": "attic", "question": "q", "answer_w": 2,
       "answer_h": 2}]}])");
  // The names hall.png and hall come down to the same resource, so they give one line, placed at
  // the first talk that uses it, with the count of 2. The answer region is centred on its point:
  // 720 with width 100 covers 670..770, beyond the 750 of the picture, while 900 with height 10
  // covers 895..905, inside 935. A region reported as outside gets no extra note here for being
  // small.
  EXPECT_EQ(Problems(json, _dir.string()),
            (std::vector<std::string>{
                "chapter 0, section 0, talk 1 (id 2): back_image names \"illust/stage/hall\", "
                "which is not in the assets (used by 2 talks)",
                "chapter 0, section 0, talk 1 (id 2): se names \"sound/se/bell\", which is not "
                "in the assets",
                "chapter 0, section 0, talk 3 (id 4): the answer region (670..770, 895..905) is "
                "outside \"illust/stage/room\" (750 x 935)",
                "chapter 0, section 0, talk 4 (id 5): illust names \"illust/stage/attic\", which "
                "is not in the assets"}));
}

TEST(ContentNames, RemoveAllAndPaths) {
  EXPECT_EQ(RemoveAll("a.png.png", ".png"), "a");
  EXPECT_EQ(RemoveAll("a.pngx", ".png"), "ax");
  Talk t;
  t.BGM = "stop";
  // An empty path means no file to load. BgmPath gives it for stop, whereas ResourcePath, tested
  // below, knows nothing of the command and returns sound/bgm/stop for the same word.
  EXPECT_EQ(BgmPath(t), "");
  t.BGM = "night.mp3";
  EXPECT_EQ(BgmPath(t), "sound/bgm/night");
  // An Illust left at its default and one set to an empty string both give no path. This differs
  // from ResourcePath, which turns an empty Stage name into the bare folder illust/stage/.
  EXPECT_EQ(IllustPath(t), "");
  t.Illust = "";
  EXPECT_EQ(IllustPath(t), "");
  t.Illust = "x.png";
  EXPECT_EQ(IllustPath(t), "illust/stage/x");
}

// The one rule from a content name to a resource: every file ending goes (the writer may type
// it or not, even twice), the folder comes from the kind; a name left empty is still a path
// into the folder, which the screens ask for and find missing.
TEST(ResourceNames, EveryKindStripsItsEndingAndPutsItsFolder) {
  // The ending that goes depends on the kind: .png for pictures and .mp3 for sounds. The last row
  // fixes that, as a sound effect called door.png keeps its ending and so resolves to
  // sound/se/door.png.
  struct Case {
    ContentResource kind;
    const char* content;
    const char* name;
    const char* path;
  };
  const Case cases[] = {
      {ContentResource::Stage, "room1.png", "room1", "illust/stage/room1"},
      {ContentResource::Stage, "room1", "room1", "illust/stage/room1"},
      {ContentResource::Stage, "a.png.png", "a", "illust/stage/a"},
      {ContentResource::Stage, "", "", "illust/stage/"},
      {ContentResource::Character, "ren.png", "ren", "illust/character/ren"},
      {ContentResource::Answer, "k1.png", "k1", "illust/answer/k1"},
      {ContentResource::Bgm, "arashi.mp3", "arashi", "sound/bgm/arashi"},
      {ContentResource::Bgm, "stop", "stop", "sound/bgm/stop"},
      {ContentResource::Se, "door.mp3", "door", "sound/se/door"},
      {ContentResource::Se, "door.png", "door.png", "sound/se/door.png"},
  };
  // Name and path are checked separately, so a failure tells whether the stripping or the folder
  // is wrong.
  for (const Case& c : cases) {
    EXPECT_EQ(ResourceName(c.kind, c.content), c.name) << c.content;
    EXPECT_EQ(ResourcePath(c.kind, c.content), c.path) << c.content;
  }
}

// ---- checked access

std::vector<Chapter> Shape(const std::vector<std::vector<int>>& talksPerSection) {
  // One chapter per entry; each int is the talk count of a section.
  std::vector<Chapter> out;
  for (const auto& sections : talksPerSection) {
    // The reference is used before the next emplace_back on out, which could move the chapters and
    // leave it dangling.
    Chapter& c = out.emplace_back();
    // Talks are default ones, because the access functions under test depend on list sizes alone.
    // Counts must not be negative: the cast to size_t would turn -1 into an enormous size.
    for (int n : sections) c.Sections.emplace_back().Talks.resize(static_cast<size_t>(n));
  }
  return out;
}

TEST(CheckedAccess, OutsideTheListsIsNullNotACrash) {
  // Chapter 0 has a section of two talks and an empty section; chapter 1 has no sections. That
  // gives one valid lookup next to a miss at each level: talk, section and chapter.
  auto story = Shape({{2, 0}, {}});
  // Must be created before the lookups, since the last check reads the message that a failed one
  // logs.
  LogCapture log;
  EXPECT_NE(TalkAt(story, 0, 0, 1), nullptr);
  EXPECT_EQ(TalkAt(story, 0, 0, 2), nullptr);
  EXPECT_EQ(TalkAt(story, 0, 0, -1), nullptr);  // the talk before a "choice" at index 0
  EXPECT_EQ(TalkAt(story, 0, 1, 0), nullptr);
  EXPECT_EQ(SectionAt(story, 1, 0), nullptr);
  EXPECT_EQ(ChapterAt(story, 2), nullptr);
  // Counting inside a chapter that does not exist gives 0, so a loop bounded by the count does not
  // run.
  EXPECT_EQ(SectionCount(story, 5), 0);
  EXPECT_EQ(TalkCount(story, 0, 0), 2);
  EXPECT_EQ(ChapterCount(story), 2);
  EXPECT_TRUE(log.Contains("### content: no talk 2 in chapter 0 section 0"));
}

// One clamping case. The shape is read as in Shape, one inner list per chapter holding talk counts
// per section; ok is false when the story has no talk to stand on, and out is then 0/0/0.
struct ClampRow {
  const char* name;
  std::vector<std::vector<int>> shape;
  StoryPosition in, out;
  bool ok;
};

TEST(CheckedAccess, ClampPositionTable) {
  // Indexes past either end are pulled to the nearest valid one: talk 9 of three becomes 2,
  // section 2 of two becomes 1, and negatives become 0. If the place reached has no talks, the
  // search goes forward to the first talk of the next section that has some, across chapters if
  // need be; EmptyChapterMovesOn drops its talk 4 and lands on 2/0/0. With nothing ahead it goes
  // back to the last talk before it, so in 2, 3, 0 the position 0/2/0 becomes 0/1/2.
  const ClampRow rows[] = {
      {"Inside", {{3, 3}}, {0, 1, 2}, {0, 1, 2}, true},
      {"TalkPastTheEnd", {{3, 3}}, {0, 1, 9}, {0, 1, 2}, true},
      {"SectionEqualToCount", {{3, 3}}, {0, 2, 0}, {0, 1, 0}, true},
      {"Negative", {{3}}, {-1, -4, -2}, {0, 0, 0}, true},
      {"ChapterPastTheEnd", {{1}, {2, 4}}, {7, 1, 1}, {1, 1, 1}, true},
      {"EmptySectionMovesOn", {{2, 0, 0}, {0, 5}}, {0, 1, 0}, {1, 1, 0}, true},
      {"EmptyChapterMovesOn", {{2}, {}, {3}}, {1, 0, 4}, {2, 0, 0}, true},
      {"EmptyAtTheEndGoesBack", {{2, 3, 0}}, {0, 2, 0}, {0, 1, 2}, true},
      {"NoTalksAtAll", {{0}, {}}, {1, 0, 0}, {0, 0, 0}, false},
      {"NoChapters", {}, {0, 0, 0}, {0, 0, 0}, false},
  };
  for (const auto& r : rows) {
    auto story = Shape(r.shape);
    // ClampPosition changes its argument in place, so it works on a copy and the row keeps its
    // input.
    StoryPosition p = r.in;
    EXPECT_EQ(ClampPosition(story, p), r.ok) << r.name;
    EXPECT_EQ(p, r.out) << r.name << ": " << p.chapter << "/" << p.section << "/" << p.talk;
  }
}

}  // namespace
}  // namespace nz

namespace nz {
namespace {

// Regions a finger finds hard are noted for the writer (the game still plays them): under a
// fingertip on screen at zoom 1, or against the picture's edge.
TEST_F(AssetChecks, SmallAndEdgeRegionsAreNotedNotCounted) {
  // The x and y are the centre of the region. Both sides must reach 88: 88 x 88 is silent, 88 x 87
  // is not, and the 44 in the message is half of 88. A side counts as touching when it lies on the
  // border: 10 - 20 / 2 = 0 at the left, 885 + 100 / 2 = 935 at the bottom. A width of 749 around
  // 375 leaves half a unit on each side of 750 and passes.
  struct {
    int x, y, w, h;
    std::vector<std::string> notes;
  } cases[] = {
      {375, 467, 56, 180,
       {"the answer region is 56 x 180 on screen at zoom 1, under a fingertip (88): the game "
        "takes taps up to 44 from its centre on the short side"}},
      {375, 467, 88, 88, {}},
      {375, 467, 88, 87,
       {"the answer region is 88 x 87 on screen at zoom 1, under a fingertip (88): the game "
        "takes taps up to 44 from its centre on the short side"}},
      {10, 467, 20, 100,
       {"the answer region (0..20, 417..517) touches the edge of \"illust/stage/room\": a "
        "finger near it may land off the picture",
        "the answer region is 20 x 100 on screen at zoom 1, under a fingertip (88): the game "
        "takes taps up to 44 from its centre on the short side"}},
      {375, 885, 100, 100,
       {"the answer region (325..425, 835..935) touches the edge of \"illust/stage/room\": a "
        "finger near it may land off the picture"}},
      {375, 467, 749, 100, {}},
  };
  for (const auto& c : cases) {
    // A braced list of pairs that each start with a string becomes a JSON object in
    // nlohmann::json, so dump gives a talk ready to be placed in the list.
    nlohmann::json talk = {{"id", 1},         {"type", "etoki"},  {"illust", "room.png"},
                           {"question", "q"}, {"answer_x", c.x},  {"answer_y", c.y},
                           {"answer_w", c.w}, {"answer_h", c.h}};
    ContentCheckOptions opt;
    // The edge rule needs the size of the picture, which is read from the file SetUp wrote.
    opt.assetsDir = _dir.string();
    std::vector<std::string> got;
    // The RemoteData returned by Read is a temporary that, before C++23, is gone once the loop
    // body starts. The findings must therefore own their text and not refer into the story they
    // describe.
    for (const auto& p : CheckContent(Read(Story("[{\"talk\": [" + talk.dump() + "]}]")), opt)) {
      EXPECT_TRUE(p.note) << p.ToString();
      // The message leaves out the chapter, section and talk that ToString puts in front, so the
      // expected notes need not repeat them.
      got.push_back(p.message);
    }
    EXPECT_EQ(got, c.notes) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

TEST(SpeakerName, FitsThePlateSmallerThenCutAtACharacter) {
  // The size that fits is the available 276 divided by the number of full-width characters,
  // rounded down, between 30 and 20. Ten characters give 27.6, so 27; thirteen give 21.2, so 21;
  // fourteen would need 19.7, below the smallest size, so the name is drawn at 20 and cut to
  // thirteen characters and an ellipsis. A name that is cut also counts as shrunk.
  struct Case {
    std::string name, shown;
    int size;
    bool shrunk, cut;
  } cases[] = {
      {"朝霧 ハヤト", "朝霧 ハヤト", 30, false, false},
      {"", "", 30, false, false},
      {"一二三四五六七八九", "一二三四五六七八九", 30, false, false},  // 270 of 276
      {"桐生家の長女アヤネ様", "桐生家の長女アヤネ様", 27, true, false},
      {"一二三四五六七八九十一二三", "一二三四五六七八九十一二三", 21, true, false},
      {"一二三四五六七八九十一二三四", "一二三四五六七八九十一二三…", 20, true, true},
      {"謎ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "謎ABCDEFGHIJKLMNOPQRST…", 20, true, true},
      {"\xF0\x9F\x94\x8D" + std::string(40, 'x'), "\xF0\x9F\x94\x8D" + std::string(20, 'x') + "…",
       20, true, true},  // a four-byte character kept whole
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NameFit fit = FitName(c.name);
    EXPECT_EQ(fit.text, c.shown);
    EXPECT_EQ(fit.fontSize, c.size);
    EXPECT_EQ(fit.shrunk, c.shrunk);
    EXPECT_EQ(fit.cut, c.cut);
    // Holds for each row whatever size was chosen: the text as shown, ellipsis included, stays
    // within the plate less its margin.
    EXPECT_LE(NameWidth(fit.text, fit.fontSize), kNamePlateWidth - kNamePlateMargin);
  }
  // A name drawn smaller is a note for the writer, not a problem.
  auto problems = CheckContent(
      Read(Story(R"([{"talk": [{"id": 1, "text": "a", "speaker": "桐生家の長女アヤネ様"}]}])")), {});
  // Has to be an ASSERT, because the lines below index the first element and an empty list would
  // be read out of bounds.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].note);
  EXPECT_EQ(problems[0].message,
            "speaker \"桐生家の長女アヤネ様\" is drawn at 27 pixels, not 30, to fit the name plate");
}

// The game keeps a reply only when it has something to play; the checker marks the same ones.
TEST(FatalProblems, OnlyAStoryWithATalkToPlayHasNone) {
  // A small story together with the messages that make it unplayable. An empty list means the game
  // would accept it.
  struct Case {
    const char* json;
    std::vector<std::string> fatal;
  };
  // An empty data_android is fatal although data beside it has a talk, so the Android list wins by
  // being present, not by having content. The last row shows that one talk in a later chapter is
  // enough, even though the first chapter has no sections and the talk itself holds just an id.
  const Case cases[] = {
      {R"({"status":{}})", {"the story has no chapters"}},
      {R"({"data": [{"section": [{"talk": [{"id": 1}]}]}]})",
       {"no \"status\" object: the game will not load it"}},
      {R"({"status": {}, "data": [{"section": []}, {"section": [{"talk": []}]}]})",
       {"no chapter has a talk: the story has nothing to play"}},
      {R"({"status": {}, "data": [{"section": [{"talk": [{"id": 1}]}]}], "data_android": []})",
       {"\"data_android\" is an empty list: the story has no chapters"}},
      {R"({"status": {}, "data": [{"section": []}, {"section": [{"talk": [{"id": 1}]}]}]})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const RemoteData data = Read(c.json);
    std::vector<std::string> fatal, marked;
    // Two routes to the same answer: the list from FatalProblems and the findings CheckContent
    // marks as fatal. Comparing both with the same expectation, order included, catches a rule
    // that is added to one and not to the other.
    for (const auto& p : FatalProblems(data)) fatal.push_back(p.message);
    for (const auto& p : CheckContent(data, {}))
      if (p.fatal) marked.push_back(p.message);
    EXPECT_EQ(fatal, c.fatal);
    EXPECT_EQ(marked, c.fatal);
  }
}

}  // namespace
}  // namespace nz

namespace nz {
namespace {

// A line longer than the message window holds at the large text size (three lines of sixteen)
// is noted: the game pages it.
TEST(PageRule, LinesPastThreeAtTheLargeSizeAreNoted) {
  // A text and the notes expected for it; the limit is 3 x 16 = 48 full-width places.
  struct Case {
    std::string text;
    std::vector<std::string> notes;
  };
  // The character takes three bytes in UTF-8, so the fill constructor of std::string, which
  // repeats a single char, cannot build the run.
  auto kana = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "あ";
    return s;
  };
  // One character past 48 starts a fourth line and with it a second page. The third row has just
  // 31 characters but also takes four lines, because each line break ends its line however short
  // it is.
  const Case cases[] = {
      {kana(48), {}},
      {kana(49),
       {"text: about 4 lines at the large text size, more than the message window holds: it "
        "shows in 2 pages"}},
      {kana(10) + "\n" + kana(10) + "\n" + kana(10) + "\n" + kana(1),
       {"text: about 4 lines at the large text size, more than the message window holds: it "
        "shows in 2 pages"}},
      {std::string(96, 'a'), {}},  // half-width letters count half
      {"｜" + kana(40) + "《" + kana(40) + "》", {}},  // readings take no room of their own
  };
  for (const Case& c : cases) {
    // Going through dump matters for the row with line breaks: a raw newline is not allowed inside
    // a JSON string, and dump writes it as an escape.
    nlohmann::json talk = {{"id", 1}, {"text", c.text}};
    std::vector<std::string> got;
    for (const auto& p : CheckContent(Read(Story("[{\"talk\": [" + talk.dump() + "]}]")), {})) {
      EXPECT_TRUE(p.note) << p.ToString();
      got.push_back(p.message);
    }
    EXPECT_EQ(got, c.notes) << c.text;
  }
}

}  // namespace
}  // namespace nz

namespace nz {
namespace {

// A line on an enlargement ("kakudai", gone after 2.75 s) longer than a reader can read in that
// time is noted; a short one, or the effect with no text, is not.
TEST(SelfMovingLineRule, ALongLineOnAnEnlargementIsNoted) {
  struct Case {
    std::string text, move;
    bool noted;
  };
  // The second and third rows differ by one comma, which takes the line from twelve characters to
  // thirteen and over the limit, so punctuation counts as reading time. The last row repeats the
  // long text without a move, to show that the note depends on the effect and not on the length
  // alone.
  const Case cases[] = {
      {"十一月の終わり。山あいの道を、冷たい雨が叩いていた。", "kakudai", true},
      {"肖像画の間。代々の当主と", "kakudai", false},  // twelve: just time enough
      {"肖像画の間。代々の当主と、", "kakudai", true},
      {"", "kakudai", false},
      {"十一月の終わり。山あいの道を、冷たい雨が叩いていた。", "", false},
  };
  for (const Case& c : cases) {
    nlohmann::json talk = {{"id", 1}, {"text", c.text}, {"move", c.move}};
    // Counts just the messages that name the effect, so other findings about the same talk do not
    // disturb the result, while a note given twice still fails.
    int noted = 0;
    for (const auto& p : CheckContent(Read(Story("[{\"talk\": [" + talk.dump() + "]}]")), {}))
      if (p.message.find("kakudai") != std::string::npos) {
        EXPECT_TRUE(p.note);
        ++noted;
      }
    EXPECT_EQ(noted, c.noted ? 1 : 0) << c.text;
  }
}

// A pop-in ("kyotyo", gone after about half a second) and a pause ("noimage", 1 s) leave no
// time to read any line on them: every one is noted, naming the move; none without text.
TEST(SelfMovingLineRule, AnyLineOnAPopInOrAPauseIsNoted) {
  struct Case {
    std::string text, move;
    bool noted;
  };
  // Length plays no part for these two moves: a single character is enough. The last row puts the
  // first row's line on a shake, which gets no such note, so the rule follows the move and not the
  // text.
  const Case cases[] = {
      {"――そうか！", "kyotyo", true}, {"…………。", "noimage", true}, {"あ", "noimage", true},
      {"", "kyotyo", false},          {"", "noimage", false},        {"――そうか！", "shake", false},
  };
  for (const Case& c : cases) {
    nlohmann::json talk = {{"id", 1}, {"text", c.text}, {"move", c.move}};
    int noted = 0;
    for (const auto& p : CheckContent(Read(Story("[{\"talk\": [" + talk.dump() + "]}]")), {}))
      if (p.message.find("moves on by itself") != std::string::npos) {
        EXPECT_TRUE(p.note);
        // Searching for the move with its quotes around it makes sure the message names this move
        // as a whole word, and not some longer one that contains it.
        EXPECT_NE(p.message.find("\"" + c.move + "\""), std::string::npos) << p.message;
        ++noted;
      }
    EXPECT_EQ(noted, c.noted ? 1 : 0) << c.move << " " << c.text;
  }
}

}  // namespace
}  // namespace nz
