/*
 * Keeps the player's clues as a JSON array in the preference store and turns each record back into
 * a place in the current story. Records are looked up afresh by Resolve for each query, so they
 * follow lines that move. The class works on the story and store it is handed; the functions in
 * the clues namespace fetch both for the running game and load a new notebook per call, so a
 * change there lasts only once Save has run. Found merges the records with the marked lines the
 * progress has passed, and the namespace's Has and Toggle judge by that merged list.
 */
#include "story/clue_notebook.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/trace.h"
#include "state/records.h"
#include "state/pref_keys.h"

namespace nz {

namespace {
// A notebook grows by one record per line the player touches: far below this. More is a store
// that was tampered with, and reading it whole would stall the backlog.
constexpr size_t kMaxRecords = 4096;
// 1,048,576 bytes, an allowance of 256 per record. It is checked before parsing, so an oversized
// text costs no parse.
constexpr size_t kMaxBytes = kMaxRecords * 256;

// Null when any index is out of range, which includes a default place (all -1). The pointer aims
// into chapters and holds only while that list is unchanged.
const Talk* TalkOf(const std::vector<Chapter>& chapters, CluePlace p) {
  if (p.chapter < 0 || p.section < 0 || p.talk < 0) return nullptr;
  if (static_cast<size_t>(p.chapter) >= chapters.size()) return nullptr;
  const auto& sections = chapters[p.chapter].Sections;
  if (static_cast<size_t>(p.section) >= sections.size()) return nullptr;
  const auto& talks = sections[p.section].Talks;
  if (static_cast<size_t>(p.talk) >= talks.size()) return nullptr;
  return &talks[p.talk];
}
}  // namespace

// The stored text is compared as it stands by Resolve, so a change to the hash or its format would
// make every saved record look lost. The zero byte between the parts keeps speaker "ab" with text
// "c" apart from speaker "a" with text "bc".
std::string ClueNotebook::Fingerprint(const Talk& talk) {
  // FNV-1a over speaker, a separator no text holds, and text.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  // Taken as unsigned char so that bytes above 127 are not sign-extended into the upper bits of h
  // where plain char is signed.
  for (unsigned char c : talk.Speaker) mix(c);
  mix(0);
  for (unsigned char c : talk.Text) mix(c);
  // Sixteen hex digits and the terminating zero; short values are padded with leading zeros.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The records are cleared before anything can fail, so each early return leaves an empty notebook
// rather than the previous one.
void ClueNotebook::Load(const Prefs* prefs) {
  _records.clear();
  if (!prefs) return;
  const std::string text = prefs->GetString(pref_key::CLUE_NOTEBOOK);
  if (text.empty()) return;
  if (text.size() > kMaxBytes) {
    Log().warn(
        "### ClueNotebook: the kept notebook is {} bytes, too large to be one; starting a new one",
        text.size());
    return;
  }
  // With exceptions off, broken text gives a discarded value. That is no array either, so the one
  // test below covers both cases.
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_array()) {
    Log().warn("### ClueNotebook: the kept notebook cannot be read; starting a new one");
    return;
  }
  for (const auto& e : doc) {
    if (_records.size() >= kMaxRecords) break;
    if (!e.is_object()) continue;
    // The range is tested before narrowing: 4294967297 is refused instead of turning into 1. On
    // failure out keeps its value.
    auto num = [&e](const char* k, int32_t& out) {
      auto it = e.find(k);
      if (it == e.end() || !it->is_number_integer()) return false;
      const int64_t v = it->get<int64_t>();
      if (v < INT32_MIN || v > INT32_MAX) return false;
      out = static_cast<int32_t>(v);
      return true;
    };
    Record r;
    auto fp = e.find("fp");
    auto on = e.find("on");
    // A malformed entry is skipped alone; the entries after it are still read.
    if (!num("c", r.chapter) || !num("s", r.section) || !num("id", r.talkId) || fp == e.end() ||
        !fp->is_string())
      continue;
    r.fingerprint = fp->get<std::string>();
    // Only an integer 0 means taken out. A missing or non-integer value counts as in.
    r.on = !(on != e.end() && on->is_number_integer() && on->get<int64_t>() == 0);
    _records.push_back(std::move(r));
  }
}

// Records with on false are written too: they are what stops Read and Found from bringing a marked
// line back. The clean-up also changes the notebook in memory, not just the stored copy.
void ClueNotebook::Save(Prefs* prefs, const std::vector<Chapter>& chapters) {
  if (!prefs) return;
  // Before the story has arrived every record would look dropped: keep them all.
  if (!chapters.empty()) {
    // Written where the lines are now, so a clue that moved is found at once next time.
    std::erase_if(_records, [&](Record& r) {
      // Only chapter and section are refreshed. The talk index is not stored, as the id and
      // fingerprint find it again.
      const CluePlace p = Resolve(chapters, r);
      if (p.talk < 0) return true;
      r.chapter = p.chapter;
      r.section = p.section;
      return false;
    });
  }
  nlohmann::json doc = nlohmann::json::array();
  for (const Record& r : _records) {
    doc.push_back({{"c", r.chapter},
                   {"s", r.section},
                   {"id", r.talkId},
                   {"fp", r.fingerprint},
                   {"on", r.on ? 1 : 0}});
  }
  prefs->SetString(pref_key::CLUE_NOTEBOOK, doc.dump());
}

// Searches from the likeliest place outwards and returns the first match. With a new chapter put
// in at the front, a record of chapter 2 is tried in 2, then 0, 1 and 3, and is found in 3. A lost
// line costs a walk through the whole story.
CluePlace ClueNotebook::Resolve(const std::vector<Chapter>& chapters, const Record& r) const {
  // The id is compared first, so a line is hashed only when its id already agrees.
  auto matches = [&](const Talk& t) {
    return t.TalkId == r.talkId && Fingerprint(t) == r.fingerprint;
  };
  auto inSection = [&](size_t c, size_t s) -> CluePlace {
    const auto& talks = chapters[c].Sections[s].Talks;
    for (size_t t = 0; t < talks.size(); ++t)
      if (matches(talks[t])) return {static_cast<int>(c), static_cast<int>(s), static_cast<int>(t)};
    return {};
  };
  // Its own section first (ids may repeat there in hand-written files), then anywhere in the
  // chapter, where ids are unique: a talk moved to another section stays a clue.
  auto inChapter = [&](size_t c) -> CluePlace {
    const auto& sections = chapters[c].Sections;
    // The recorded section may lie past the end of a chapter that has become shorter, or of
    // another chapter being tried.
    if (r.section >= 0 && static_cast<size_t>(r.section) < sections.size())
      if (CluePlace p = inSection(c, r.section); p.talk >= 0) return p;
    for (size_t s = 0; s < sections.size(); ++s) {
      if (static_cast<int>(s) == r.section) continue;
      if (CluePlace p = inSection(c, s); p.talk >= 0) return p;
    }
    return {};
  };
  const bool ownChapter = r.chapter >= 0 && static_cast<size_t>(r.chapter) < chapters.size();
  if (ownChapter)
    if (CluePlace p = inChapter(r.chapter); p.talk >= 0) return p;
  // Chapters have no ids: one put in before, or the chapters reordered, shifts them all. The same
  // talk id with the same speaker and words in another chapter is the line the player kept.
  for (size_t c = 0; c < chapters.size(); ++c) {
    if (ownChapter && static_cast<int>(c) == r.chapter) continue;
    if (CluePlace p = inChapter(c); p.talk >= 0) return p;
  }
  return {};
}

// Also finds records with on false, which Set needs in order to flip them. The pointer is valid
// only until _records grows or shrinks.
ClueNotebook::Record* ClueNotebook::Find(const std::vector<Chapter>& chapters, CluePlace place) {
  for (Record& r : _records)
    if (Resolve(chapters, r) == place) return &r;
  return nullptr;
}

bool ClueNotebook::Has(const std::vector<Chapter>& chapters, CluePlace place) const {
  // Needed before the loop: a lost record resolves to all -1 and would otherwise equal a default
  // place.
  if (!TalkOf(chapters, place)) return false;
  for (const Record& r : _records)
    if (r.on && Resolve(chapters, r) == place) return true;
  return false;
}

// Returns whether a record changed or was added. With onlyIfNew an existing record is left alone
// whichever way it stands; without it the record takes the new state.
bool ClueNotebook::Set(const std::vector<Chapter>& chapters, CluePlace place, bool on,
                       bool onlyIfNew) {
  const Talk* talk = TalkOf(chapters, place);
  if (!talk) return false;
  if (Record* r = Find(chapters, place)) {
    if (onlyIfNew || r->on == on) return false;
    r->on = on;
    return true;
  }
  if (!on && onlyIfNew) return false;
  // The limit applies to new records only; a line that already has one can still be flipped.
  if (_records.size() >= kMaxRecords) {
    Log().warn("### ClueNotebook: the notebook is full");
    return false;
  }
  // A line taken out without ever having had a record gets one here with on false, because Found
  // would otherwise list it again from its mark.
  _records.push_back({place.chapter, place.section, talk->TalkId, Fingerprint(*talk), on});
  return true;
}

// The result tells whether place is a line, not whether anything changed. Adding a line twice
// gives true both times.
bool ClueNotebook::Add(const std::vector<Chapter>& chapters, CluePlace place) {
  if (!TalkOf(chapters, place)) return false;
  Set(chapters, place, true, false);
  return true;
}

bool ClueNotebook::Remove(const std::vector<Chapter>& chapters, CluePlace place) {
  if (!TalkOf(chapters, place)) return false;
  Set(chapters, place, false, false);
  return true;
}

bool ClueNotebook::Read(const std::vector<Chapter>& chapters, CluePlace place) {
  const Talk* talk = TalkOf(chapters, place);
  if (!talk || talk->Clue != 1) return false;
  // onlyIfNew makes a second reading a no-op and leaves a line the player took out where it is.
  return Set(chapters, place, true, true);
}

// Lists recorded lines only. A marked line that was passed but has no record appears in Found, not
// here.
std::vector<CluePlace> ClueNotebook::ChapterClues(const std::vector<Chapter>& chapters,
                                                  int chapter) const {
  std::vector<CluePlace> out;
  for (const Record& r : _records) {
    if (!r.on) continue;
    CluePlace p = Resolve(chapters, r);
    // Two records can resolve to the same line, so a place already listed is not added again.
    if (p.talk >= 0 && p.chapter == chapter && std::find(out.begin(), out.end(), p) == out.end())
      out.push_back(p);
  }
  std::sort(out.begin(), out.end(), [](const CluePlace& a, const CluePlace& b) {
    return a.section != b.section ? a.section < b.section : a.talk < b.talk;
  });
  return out;
}

std::vector<CluePlace> ClueNotebook::Found(const std::vector<Chapter>& chapters, CluePlace reach,
                                           bool whole) const {
  // Recorded lines are measured by chapter, marked lines to the exact talk. With reach at chapter
  // 2, section 1, talk 5, a marked line at talk 6 of that section waits, while a recorded line in
  // section 3 of chapter 2 is listed.
  auto reached = [&](CluePlace p, bool toTheLine) {
    if (whole) return true;
    if (p.chapter != reach.chapter) return p.chapter < reach.chapter;
    if (!toTheLine) return true;
    return p.section != reach.section ? p.section < reach.section : p.talk <= reach.talk;
  };
  std::vector<CluePlace> out;
  std::vector<CluePlace> takenOut;
  for (const Record& r : _records) {
    const CluePlace p = Resolve(chapters, r);
    if (p.talk < 0) continue;
    // A line the player wrote in counts for its whole chapter (a section replayed from the list
    // puts the saved line back within the furthest chapter).
    if (r.on && reached(p, false)) out.push_back(p);
    // Collected whatever the reach, and before the story is walked, since the walk below needs the
    // complete list.
    if (!r.on) takenOut.push_back(p);
  }
  for (size_t c = 0; c < chapters.size(); ++c)
    for (size_t s = 0; s < chapters[c].Sections.size(); ++s) {
      const auto& talks = chapters[c].Sections[s].Talks;
      for (size_t t = 0; t < talks.size(); ++t) {
        const CluePlace p{static_cast<int>(c), static_cast<int>(s), static_cast<int>(t)};
        if (talks[t].Clue == 1 && reached(p, true) &&
            std::find(takenOut.begin(), takenOut.end(), p) == takenOut.end())
          out.push_back(p);
      }
    }
  // A marked line that was also recorded is in the list twice; sorting brings the copies side by
  // side, which unique needs to remove them.
  std::sort(out.begin(), out.end(), [](const CluePlace& a, const CluePlace& b) {
    if (a.chapter != b.chapter) return a.chapter < b.chapter;
    return a.section != b.section ? a.section < b.section : a.talk < b.talk;
  });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// ---------------------------------------------------------------- the running game's notebook

namespace clues {

std::vector<CluePlace> Found(const Scene* scene);

// Without a scene there is no store, and the notebook comes back empty.
ClueNotebook Load(const Scene* scene) {
  ClueNotebook book;
  book.Load(scene ? scene->GetPrefs() : nullptr);
  return book;
}

// Asks the merged list, so a marked line already passed counts even without a record, unlike
// ClueNotebook::Has.
bool Has(const Scene* scene, CluePlace place) {
  const std::vector<CluePlace> found = Found(scene);
  return std::find(found.begin(), found.end(), place) != found.end();
}

namespace {
void Trace(Scene* scene, const char* action, CluePlace p) {
  if (scene)
    scene->GetTrace().Event(
        "clue",
        {{"action", action}, {"chapter", p.chapter}, {"section", p.section}, {"talk", p.talk}});
}
}  // namespace

bool Toggle(Scene* scene, CluePlace place) {
  const auto& chapters = RemoteDataManager::GetData();
  // In the notebook as the player sees it: a writer's clue passed but never written in is in,
  // and the tap takes it out.
  const bool in = !Has(scene, place);
  ClueNotebook book = Load(scene);
  // A place that is no line gives false as well, with nothing saved or traced.
  if (!(in ? book.Add(chapters, place) : book.Remove(chapters, place))) return false;
  book.Save(scene ? scene->GetPrefs() : nullptr, chapters);
  Trace(scene, in ? "add" : "remove", place);
  return in;
}

void Read(Scene* scene, CluePlace place) {
  const auto& chapters = RemoteDataManager::GetData();
  const Talk* talk = TalkOf(chapters, place);
  if (!talk || talk->Clue != 1) return;  // most lines: no store read at all
  ClueNotebook book = Load(scene);
  // False when a record exists already, so reading a line again writes nothing to the store.
  if (!book.Read(chapters, place)) return;
  book.Save(scene ? scene->GetPrefs() : nullptr, chapters);
  Trace(scene, "gather", place);
}

std::vector<CluePlace> OfChapter(const Scene* scene, int chapter) {
  return Load(scene).ChapterClues(RemoteDataManager::GetData(), chapter);
}

std::vector<CluePlace> Found(const Scene* scene) {
  if (!scene) return {};
  // The cast only serves to reach the progress record through a const scene; the fields are read,
  // not changed.
  const StoryPlace& at = const_cast<Scene*>(scene)->Record<StoryPlace>();
  const CluePlace saved{at.LastPlayedChapter, at.LastPlayedSection, at.LastPlayedTalk};
  const CluePlace playing{at.SelectedChapter, at.CurrentSection, at.CurrentTalk};
  auto before = [](CluePlace a, CluePlace b) {
    if (a.chapter != b.chapter) return a.chapter < b.chapter;
    return a.section != b.section ? a.section < b.section : a.talk < b.talk;
  };
  // The later of the two in story order. Replaying chapter 1 with progress saved in chapter 3
  // keeps the reach in chapter 3, and playing past the saved line moves it on.
  const CluePlace reach = before(saved, playing) ? playing : saved;
  const Prefs* prefs = scene->GetPrefs();
  const bool whole = prefs && prefs->GetInt(pref_key::ALL_CLEARED) == 1;
  return Load(scene).Found(RemoteDataManager::GetData(), reach, whole);
}

}  // namespace clues

}  // namespace nz
