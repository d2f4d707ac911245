#pragma once
// The player's reading comforts, kept in the preference store: how fast text is typed, whether
// the story moves on by itself, a larger text size, and which talks have been read (what the
// skip may pass over).
#include <string>

namespace nz {

class Prefs;

enum class TextSpeed { Slow = 0, Normal = 1, Fast = 2, Instant = 3 };

namespace pref_key {
// 0 slow, 1 normal (also when never written), 2 fast, 3 instant.
inline constexpr const char* TEXT_SPEED = "text_speed";
// 1 while the story moves on by itself after each line.
inline constexpr const char* AUTO_ADVANCE = "auto_advance";
// 1 for the larger story text.
inline constexpr const char* LARGE_TEXT = "large_text";
// Prefix of the read-talk keys: prefix + chapter + "_" + section + "_" + talk, value 1.
inline constexpr const char* READ_TALK = "read_talk";
std::string ReadTalk(int chapter, int section, int talk);
}  // namespace pref_key

namespace reading {

// Characters typed per frame and frames per character of each speed (instant: the whole line).
struct TypingPace {
  int charsPerStep;
  int framesPerStep;
};
TypingPace PaceOf(TextSpeed speed);
// Frames auto-advance waits once a line is typed out: a second, and a tenth of one per character.
inline constexpr int kAutoBaseFrames = 60;
inline constexpr int kAutoFramesPerChar = 6;
int AutoWaitFrames(int characters);
// The larger text size, as a factor of the layout's own.
inline constexpr float kLargeTextScale = 1.25f;

TextSpeed GetTextSpeed(const Prefs* prefs);
void SetTextSpeed(Prefs* prefs, TextSpeed speed);
bool GetAuto(const Prefs* prefs);
void SetAuto(Prefs* prefs, bool on);
bool GetLargeText(const Prefs* prefs);
void SetLargeText(Prefs* prefs, bool on);
bool IsRead(const Prefs* prefs, int chapter, int section, int talk);
void MarkRead(Prefs* prefs, int chapter, int section, int talk);

}  // namespace reading
}  // namespace nz
