/*
 * Looks up chapters, sections and talks by index, and repairs a story position so that it names a
 * talk that exists. The lookups build on each other: a talk is found through its section and a
 * section through its chapter, so the first index out of range logs one warning and ends the chain
 * with nullptr. The counts go through the same chain. ClampPosition indexes the lists directly
 * instead, after making sure that at least one talk exists.
 */
#include "content/content.h"

#include "engine/log.h"

namespace nz {

int ChapterCount(const std::vector<Chapter>& chapters) { return static_cast<int>(chapters.size()); }

int SectionCount(const std::vector<Chapter>& chapters, int chapter) {
  const Chapter* c = ChapterAt(chapters, chapter);
  // A 0 can mean an empty chapter or a missing one; only the missing one is logged.
  return c ? static_cast<int>(c->Sections.size()) : 0;
}

int TalkCount(const std::vector<Chapter>& chapters, int chapter, int section) {
  const Section* s = SectionAt(chapters, chapter, section);
  return s ? static_cast<int>(s->Talks.size()) : 0;
}

const Chapter* ChapterAt(const std::vector<Chapter>& chapters, int chapter) {
  if (chapter < 0 || static_cast<size_t>(chapter) >= chapters.size()) {
    Log().warn("### content: no chapter {} (the story has {})", chapter, chapters.size());
    return nullptr;
  }
  // Points into the caller's vector, so it is valid only while that vector is unchanged.
  return &chapters[static_cast<size_t>(chapter)];
}

const Section* SectionAt(const std::vector<Chapter>& chapters, int chapter, int section) {
  const Chapter* c = ChapterAt(chapters, chapter);
  // ChapterAt has already logged the bad chapter.
  if (!c) return nullptr;
  if (section < 0 || static_cast<size_t>(section) >= c->Sections.size()) {
    Log().warn("### content: no section {} in chapter {} (it has {})", section, chapter,
               c->Sections.size());
    return nullptr;
  }
  return &c->Sections[static_cast<size_t>(section)];
}

const Talk* TalkAt(const std::vector<Chapter>& chapters, int chapter, int section, int talk) {
  const Section* s = SectionAt(chapters, chapter, section);
  if (!s) return nullptr;
  if (talk < 0 || static_cast<size_t>(talk) >= s->Talks.size()) {
    Log().warn("### content: no talk {} in chapter {} section {} (it has {})", talk, chapter,
               section, s->Talks.size());
    return nullptr;
  }
  return &s->Talks[static_cast<size_t>(talk)];
}

namespace {

int Clamp(int v, int count) {
  // Needs a count of at least 1: with 0, any v from 0 up would give -1.
  if (v < 0) return 0;
  if (v >= count) return count - 1;
  return v;
}

// Unchecked: both indexes must already be in range.
bool HasTalks(const std::vector<Chapter>& chapters, int c, int s) {
  return !chapters[static_cast<size_t>(c)].Sections[static_cast<size_t>(s)].Talks.empty();
}

}  // namespace

bool ClampPosition(const std::vector<Chapter>& chapters, StoryPosition& pos) {
  const StoryPosition asked = pos;
  const int chapterCount = static_cast<int>(chapters.size());
  // Sections in story order, as (chapter, section) with a flat index, to search both ways.
  auto sectionCount = [&](int c) {
    return static_cast<int>(chapters[static_cast<size_t>(c)].Sections.size());
  };
  // With one talk known to exist, there is a chapter to clamp to and one of the two searches below
  // must succeed.
  bool any = false;
  for (int c = 0; c < chapterCount && !any; ++c)
    for (int s = 0; s < sectionCount(c) && !any; ++s) any = HasTalks(chapters, c, s);
  if (!any) {
    pos = {};
    Log().warn("### content: the story has no talk at all");
    return false;
  }

  int c = Clamp(pos.chapter, chapterCount);
  // -1 marks a chapter without sections, so the forward search starts at its section 0.
  int s = sectionCount(c) > 0 ? Clamp(pos.section, sectionCount(c)) : -1;
  // Past a missing or empty section: the next section with talks, at its first talk...
  if (s < 0 || !HasTalks(chapters, c, s)) {
    bool found = false;
    for (int cc = c, ss = s + 1; cc < chapterCount && !found; ++cc, ss = 0) {
      for (; ss < sectionCount(cc); ++ss) {
        if (HasTalks(chapters, cc, ss)) {
          c = cc;
          s = ss;
          pos.talk = 0;
          found = true;
          break;
        }
      }
    }
    // ...or, at the end of the story, the last talk before it.
    for (int cc = c; !found && cc >= 0; --cc) {
      int ss = cc == c ? (s < 0 ? -1 : s - 1) : sectionCount(cc) - 1;
      if (ss >= sectionCount(cc)) ss = sectionCount(cc) - 1;
      for (; ss >= 0; --ss) {
        if (HasTalks(chapters, cc, ss)) {
          c = cc;
          s = ss;
          // One past the end on purpose; the final clamp turns it into the last talk, so 4 talks
          // give 4 here and then 3.
          pos.talk = static_cast<int>(
              chapters[static_cast<size_t>(cc)].Sections[static_cast<size_t>(ss)].Talks.size());
          found = true;
          break;
        }
      }
    }
  }
  pos.chapter = c;
  pos.section = s;
  pos.talk =
      Clamp(pos.talk,
            static_cast<int>(
                chapters[static_cast<size_t>(c)].Sections[static_cast<size_t>(s)].Talks.size()));
  if (!(pos == asked)) {
    Log().warn("### content: position {}/{}/{} is outside the story; using {}/{}/{}", asked.chapter,
               asked.section, asked.talk, pos.chapter, pos.section, pos.talk);
  }
  return true;
}

}  // namespace nz
