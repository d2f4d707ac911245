#pragma once
// The rules a content file must keep beyond being readable, for the story writers' checker
// (nazotoki-check) and for tests: talk vocabularies, jump and choice targets, the shape of the
// lists, puzzle fields and the pictures and sounds the content names.
#include <string>
#include <string_view>
#include <vector>

#include "content/content.h"

namespace nz {

// The values the story player acts on. An empty value is always allowed (a plain talk, no
// outcome, no staging).
bool IsKnownTalkType(std::string_view type);      // "etoki", "choice", "choice_climax"
bool IsKnownTalkStatus(std::string_view status);  // "clear", "badend", "end"
bool IsKnownTalkMove(std::string_view move);      // "kakudai", "yoru", "kyotyo", "shake", ...

// The rectangle networks the game draws from, by the name their weights have in the content's
// map ("admob1"). The ads add theirs as the program starts; the checker reports a weight for any
// other name. While none has been added, no name is reported. In name order.
void AddKnownRectangleNetwork(std::string_view name);
const std::vector<std::string>& KnownRectangleNetworks();

// A name from the content with every occurrence of suffix removed ("room1.png" -> "room1"), as
// the story player and the puzzle screen use it.
std::string RemoveAll(std::string_view name, std::string_view suffix);

// The one rule that turns a name the content writes into the game's resource: the name without
// its file ending ("room1.png" -> "room1", what the sound manager plays), and the path under the
// kind's folder ("illust/stage/room1", what the resources load).
enum class ContentResource { Stage, Character, Answer, Bgm, Se };
std::string ResourceName(ContentResource kind, std::string_view contentName);
std::string ResourcePath(ContentResource kind, std::string_view contentName);

// Resource paths of the names a talk uses ("" when the talk names none).
std::string BackImagePath(const Talk& talk);    // "illust/stage/" + back_image
std::string CharacterPath(const Talk& talk);    // "illust/character/" + character
std::string IllustPath(const Talk& talk);       // "illust/stage/" + illust
std::string AnswerImagePath(const Talk& talk);  // "illust/answer/" + answer_image
std::string BgmPath(const Talk& talk);          // "sound/bgm/" + bgm ("" for "stop")
std::string SePath(const Talk& talk);           // "sound/se/" + se

struct ContentProblem {
  // Where: -1 when the problem is not about a chapter / section / talk.
  int chapter = -1, section = -1, talk = -1;
  bool hasTalkId = false;
  int talkId = 0;
  std::string message;
  bool note = false;  // worth knowing, but nothing goes wrong in play
  bool fatal = false;  // the game has nothing to play: such a reply is never kept
  // "chapter 0, section 2, talk 5 (id 1203): jump 99 matches no talk of the chapter"
  std::string ToString() const;
};

struct ContentCheckOptions {
  // The assets folder; empty skips the checks of pictures and sounds.
  std::string assetsDir;
  // What the file's reading found, reported before the story's own problems (nazotoki-check).
  long httpStatus = 200;                   // of the reply the file came in; the game reads any
  std::vector<std::string> textRepairs;    // "line 2, column 7: invalid UTF-8 replaced by ..."
  size_t textRepairCount = 0;              // all of them (textRepairs holds the first ones)
  bool byteOrderMark = false;              // a note, not a problem
  std::vector<std::string> duplicates;     // "data[0].chapter_name (the game takes the last)"
};

// Every problem of a content file that was read successfully, in story order.
std::vector<ContentProblem> CheckContent(const RemoteData& data,
                                         const ContentCheckOptions& options);

// The problems that leave the game no story to play (no "status" object, no chapter, no
// chapter with a talk): the ones CheckContent marks fatal. A reply with any of them is not
// played over a kept story and is never kept.
std::vector<ContentProblem> FatalProblems(const RemoteData& data);

}  // namespace nz

namespace nz {

// How the story flows, for the writer's map and the checker: notes (never problems) on what a
// player can never reach or never choose. Sections no path from the first talk leads to (talk
// by talk, jumps, choices, bad ends' returns, chapter after chapter), puzzles without a hint, and
// choices whose every button leads to one talk.
std::vector<ContentProblem> CheckStoryFlow(const RemoteData& data);

// The talks a talk can lead to, in its chapter: (section, talk) of each, and what kind of way
// it is ("next", "jump", "choice", "badend"). The next talk wraps to the following section.
struct TalkWay {
  int section = 0, talk = 0;
  const char* kind = "next";
  std::string label;  // the choice's words
};
std::vector<TalkWay> WaysOut(const Chapter& chapter, int section, int talk);

}  // namespace nz
