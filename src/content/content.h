#pragma once
// The records of the content file: the story (chapters, sections, talks) and the remote
// configuration. They are filled by the content reader (content_reader.h), held by
// RemoteDataManager for the whole run and only ever read.
//
// The JSON key of each field is written beside it; the reader's key tables are the authority.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nz {

// One step of a section's script.
struct Talk {
  int32_t TalkId = 0;       // "id": unique within its chapter; target of Jump and choice ids
  std::string BackImage;    // "back_image"
  std::string Move;         // "move": staging effect
  std::string BGM;          // "bgm"
  std::string SoundEffect;  // "se"
  std::string Character;    // "character"
  std::string Speaker;      // "speaker"
  std::string Text;         // "text"
  std::string Type;         // "type": "etoki", "choice", "choice_climax" or a plain talk
  std::string Status;       // "status": "clear", "badend", "end" or nothing
  // "illust": absent (not merely empty) means the puzzle keeps the previous illustration, so
  // the difference is kept. A JSON null counts as absent.
  std::optional<std::string> Illust;
  std::string Question;     // "question"
  std::string Answer;       // "answer"
  std::string Hint;         // "hint"
  int32_t AnswerX = 0;      // "answer_x": centre of the answer region, illustration pixels
  int32_t AnswerY = 0;      // "answer_y": y downward from the top
  int32_t AnswerW = 0;      // "answer_w"
  int32_t AnswerH = 0;      // "answer_h"
  std::string AnswerImage;  // "answer_image"
  int32_t Jump = 0;         // "jump": > 0 continues at that TalkId of the chapter
  std::string ChoiceA, ChoiceB, ChoiceC, ChoiceD, ChoiceE, ChoiceF;  // "choice_a" ... "choice_f"
  int32_t ChoiceAId = 0, ChoiceBId = 0, ChoiceCId = 0;  // "choice_a_id" ... "choice_f_id"
  int32_t ChoiceDId = 0, ChoiceEId = 0, ChoiceFId = 0;
  int32_t Clue = 0;         // "clue": 1 puts the line in the player's notebook once it is read
  bool operator==(const Talk&) const = default;
};

struct Section {
  int32_t SectionId = 0;    // "section_id"
  std::string SectionName;  // "section_name"
  std::vector<Talk> Talks;  // "talk"
  int32_t TurnID = 0;       // "TurnID" (the one key spelled like its field)
  bool operator==(const Section&) const = default;
};

struct Chapter {
  std::string ChapterName;        // "chapter_name"
  std::vector<Section> Sections;  // "section"
  bool operator==(const Chapter&) const = default;
};

// Where a weight was written: not at all (it reads as 0), in the map of weights, or under an
// older fixed key ("admob_ratio"); the checker names what the writer wrote.
enum class WeightGiven : uint8_t { No, InMap, ByFixedKey };

// One rectangle network's percentage shares of the draw, for normal and for trap rectangles.
struct RectangleWeight {
  int64_t Normal = 0;  // "normal"
  int64_t Trap = 0;    // "trap"
  WeightGiven NormalGiven = WeightGiven::No, TrapGiven = WeightGiven::No;
  bool operator==(const RectangleWeight&) const = default;
};

// Remote configuration: ad weights, counters and switches, review and hint rules, share link.
struct Status {
  int32_t IsReview = 0;              // "isReview"
  int32_t ReviewMode = 0;            // "review_mode"
  std::string Version;               // "version"
  std::string ShareLink;             // "share_link"
  std::string ShareMsg;              // "share_msg"
  int32_t StageCount = 0;            // "stage_count"
  int32_t HintReview = 0;            // "hint_review"
  int32_t PlayTime = 0;              // "play_time"
  int64_t TrapOn = 0;                // "trap_on"
  int64_t TrapCount = 0;             // "trap_count"
  int64_t TrapCount2nd = 0;          // "trap_count_2nd"
  float TrapTime = 0;                // "trap_time": seconds, may be a fraction
  int64_t InterstitialCount = 0;     // "interstitial_count"
  int64_t InterstitialCount2nd = 0;  // "interstitial_count_2nd"
  int64_t RewardCount = 0;           // "reward_count"
  int64_t ReviewCount = 0;           // "review_count"
  int64_t TenjinStageId = 0;         // "tenjin_stage_id"
  int64_t CpeStageId = 0;            // "cpe_stage_id"
  int64_t CpeSectionId = 0;          // "cpe_section_id"
  int64_t QaTrapCount = 0;           // "qa_trap_count"
  int64_t QuestionNum = 0;           // "question_num"
  int64_t RectangleOn = 0;           // "rectangle_on"
  int64_t AdmobTestAdOn = 0;         // "admob_testAd_on"
  // Each rectangle network's shares of the draw, by the network's name: "rectangle_weights":
  // {"admob1": {"normal": 40, "trap": 10}, ...}. The older fixed keys ("admob_ratio",
  // "trap_adg_ratio", ...) fill the same entries; where both give one weight, the later wins.
  std::map<std::string, RectangleWeight> RectangleWeights;
  bool operator==(const Status&) const = default;
};

// Trap timing pair; read with the file and never consulted.
struct Trap {
  double Avarage = 0;  // "avarage"
  double Appear = 0;   // "appear"
  bool operator==(const Trap&) const = default;
};

// The whole content file.
struct RemoteData {
  std::vector<Chapter> Data;                   // "data": chapters, general block
  std::optional<std::vector<Chapter>> Data_a;  // "data_android": absent or null -> nullopt
  nz::Status Status;                           // "status"
  nz::Status StatusAndroid;                    // "status_android"
  std::vector<nz::Trap> Trap;                  // "trap"
  std::vector<nz::Trap> TrapAndroid;           // "trap_android"
  // Whether the two configuration objects were in the file (a null counts as missing). The
  // loader refuses a file without "status"; a missing "status_android" reads as all zeros.
  bool HasStatus = false;
  bool HasStatusAndroid = false;
  bool operator==(const RemoteData&) const = default;

  // The chapters the game plays: the Android block whenever it is present, even when empty.
  const std::vector<Chapter>& Chapters() const { return Data_a ? *Data_a : Data; }
};

// Grouping of sections by category, rank and stage. Nothing in the content file fills these;
// they exist for layers that the game never enters.
struct Stage {
  int32_t StageId = 0;               // "stageId"
  std::vector<Section> SectionData;  // "section"
};
struct StageRank {
  std::string StageRankName;     // "stageRank"
  std::vector<Stage> StageData;  // "stage"
};
struct Category {
  std::string CategoryName;              // "category"
  std::vector<StageRank> StageRankData;  // "stageRank"
};

// ---- Checked access for the screens that walk the story.
// The content is written by hand, so a chapter may lack sections or a section talks. These never
// index out of range: an index outside the lists gives nullptr (or a count of 0) and a warning.
int ChapterCount(const std::vector<Chapter>& chapters);
int SectionCount(const std::vector<Chapter>& chapters, int chapter);
int TalkCount(const std::vector<Chapter>& chapters, int chapter, int section);
const Chapter* ChapterAt(const std::vector<Chapter>& chapters, int chapter);
const Section* SectionAt(const std::vector<Chapter>& chapters, int chapter, int section);
const Talk* TalkAt(const std::vector<Chapter>& chapters, int chapter, int section, int talk);

struct StoryPosition {
  int chapter = 0, section = 0, talk = 0;
  bool operator==(const StoryPosition&) const = default;
};
// Pulls a position (for example a saved one from an older content file) onto a talk that
// exists: indexes past the end come back to the last entry, negative ones to 0, and an empty
// section moves on to the next talk that exists (or back to the last one). Returns false, with
// the position at 0/0/0, when the story has no talk at all. Logs when it had to move.
bool ClampPosition(const std::vector<Chapter>& chapters, StoryPosition& pos);

}  // namespace nz
