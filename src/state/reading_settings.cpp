/*
 * Turns the player's reading choices into typing and waiting numbers, and keeps them in the
 * preference store with the marks of talks already read. Without a store the getters fall back to
 * normal speed, off or unread, and the setters do nothing.
 */
#include "state/reading_settings.h"

#include "engine/prefs.h"

namespace nz {

// The underscores keep places apart: 1, 23, 4 gives "read_talk1_23_4", while 12, 3, 4 gives
// "read_talk12_3_4".
std::string pref_key::ReadTalk(int chapter, int section, int talk) {
  return std::string(READ_TALK) + std::to_string(chapter) + "_" + std::to_string(section) + "_" +
         std::to_string(talk);
}

namespace reading {

TypingPace PaceOf(TextSpeed speed) {
  switch (speed) {
    case TextSpeed::Slow: return {1, 3};
    case TextSpeed::Fast: return {3, 1};
    // 1 << 30 is longer than a line of text could be, yet still fits an int.
    case TextSpeed::Instant: return {1 << 30, 1};
    case TextSpeed::Normal: break;
  }
  return {1, 1};
}

int AutoWaitFrames(int characters) {
  // 20 characters wait 60 + 6 * 20 = 180 frames; a negative count is taken as zero and waits 60.
  return kAutoBaseFrames + kAutoFramesPerChar * (characters < 0 ? 0 : characters);
}

TextSpeed GetTextSpeed(const Prefs* prefs) {
  int64_t v = prefs ? prefs->GetInt(pref_key::TEXT_SPEED, 1) : 1;
  // A value this game never writes reads as normal.
  return v >= 0 && v <= 3 ? static_cast<TextSpeed>(v) : TextSpeed::Normal;
}

void SetTextSpeed(Prefs* prefs, TextSpeed speed) {
  if (prefs) prefs->SetInt(pref_key::TEXT_SPEED, static_cast<int>(speed));
}

bool GetAuto(const Prefs* prefs) { return prefs && prefs->GetInt(pref_key::AUTO_ADVANCE) == 1; }
void SetAuto(Prefs* prefs, bool on) {
  if (prefs) prefs->SetInt(pref_key::AUTO_ADVANCE, on ? 1 : 0);
}

bool GetLargeText(const Prefs* prefs) {
  return prefs && prefs->GetInt(pref_key::LARGE_TEXT) == 1;
}
void SetLargeText(Prefs* prefs, bool on) {
  if (prefs) prefs->SetInt(pref_key::LARGE_TEXT, on ? 1 : 0);
}

bool IsRead(const Prefs* prefs, int chapter, int section, int talk) {
  return prefs && prefs->GetInt(pref_key::ReadTalk(chapter, section, talk)) == 1;
}

void MarkRead(Prefs* prefs, int chapter, int section, int talk) {
  // A talk already marked returns here, so reading it again writes nothing.
  if (!prefs || IsRead(prefs, chapter, section, talk)) return;
  prefs->SetInt(pref_key::ReadTalk(chapter, section, talk), 1);
}

}  // namespace reading
}  // namespace nz
