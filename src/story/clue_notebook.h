#pragma once
// The player's clue notebook: the story lines kept to be read again. Lines the writers marked
// ("clue": 1) are written in as the player reads them; any other line of the backlog can be added
// with a tap, and any line taken out the same way.
//
// Kept in the preference store under pref_key::CLUE_NOTEBOOK. A line is known by its chapter, its
// section, its talk id and a fingerprint of its speaker and text: a story update that moves a
// talk within its chapter, or moves the chapters, keeps the clue; one that drops the talk or
// rewrites the line drops the clue quietly.
#include <cstdint>
#include <string>
#include <vector>

#include "content/content.h"

namespace nz {

class Prefs;
class Scene;

// A line of the story as the screens address it (indexes into the chapter and section lists).
struct CluePlace {
  int chapter = -1, section = -1, talk = -1;
  bool operator==(const CluePlace&) const = default;
};

class ClueNotebook {
 public:
  // What the store holds for one line. `on` false: the player took a marked line out, and reading
  // it again does not put it back.
  struct Record {
    int32_t chapter = 0, section = 0, talkId = 0;
    std::string fingerprint;
    bool on = true;
  };

  // Reads the notebook from the store (empty when there is none or it cannot be read).
  void Load(const Prefs* prefs);
  // Writes it back; records whose line the current story no longer has are left out.
  void Save(Prefs* prefs, const std::vector<Chapter>& chapters);

  // The line at place as the current story has it, in the notebook?
  bool Has(const std::vector<Chapter>& chapters, CluePlace place) const;
  // The player's tap on the backlog row of a line: in, or out. False when place is no line.
  bool Add(const std::vector<Chapter>& chapters, CluePlace place);
  bool Remove(const std::vector<Chapter>& chapters, CluePlace place);
  // A line read in the story: a writer's clue goes in unless the player took it out before.
  // Returns whether the notebook changed.
  bool Read(const std::vector<Chapter>& chapters, CluePlace place);
  // The clues of a chapter in story order, as places in the current story.
  std::vector<CluePlace> ChapterClues(const std::vector<Chapter>& chapters, int chapter) const;
  // Every clue of the case as far as the player has read (up to and with the line at `reach`,
  // the furthest the saved progress holds), in story order: the lines written in, and the
  // writers' clues the saved progress has passed, whether or not this store saw them read (a
  // progress kept from before the notebook, or a clue added by a story update), unless the
  // player took them out. Nothing of a chapter beyond reach. `whole`: the case was read to its
  // end once, so every chapter is reached.
  std::vector<CluePlace> Found(const std::vector<Chapter>& chapters, CluePlace reach,
                               bool whole) const;

  const std::vector<Record>& Records() const { return _records; }

  // Speaker and text, hashed: a rewritten line is another line.
  static std::string Fingerprint(const Talk& talk);

 private:
  // Where a record's line is in this story (talk -1: gone).
  CluePlace Resolve(const std::vector<Chapter>& chapters, const Record& r) const;
  Record* Find(const std::vector<Chapter>& chapters, CluePlace place);
  bool Set(const std::vector<Chapter>& chapters, CluePlace place, bool on, bool onlyIfNew);
  std::vector<Record> _records;
};

// The notebook of the running game, in the scene's store, against the story being played. Every
// change is written back at once, so a game killed a moment later keeps what the player wrote.
namespace clues {
ClueNotebook Load(const Scene* scene);
// Whether the notebook lists the line (Found).
bool Has(const Scene* scene, CluePlace place);
// Flips the line in or out of the notebook; returns whether it is in afterwards.
bool Toggle(Scene* scene, CluePlace place);
// A line read in the story (a writer's clue goes in).
void Read(Scene* scene, CluePlace place);
std::vector<CluePlace> OfChapter(const Scene* scene, int chapter);
// Everything found so far (ClueNotebook::Found), reached as far as the saved progress or the
// line being played, whichever is further on.
std::vector<CluePlace> Found(const Scene* scene);
}  // namespace clues

}  // namespace nz
