// Values read back from the preference store: the furthest-position text ("3_12") and the keys
// built from positions. A parsed position is never negative, and printing it back parses to the
// same numbers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/prefs.h"
#include "fuzz_common.h"
#include "state/pref_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nz::fuzz::Quiet();
  std::string text(reinterpret_cast<const char*>(data), size);
  int32_t chapter = -7, section = -7;
  if (nz::pref_key::ParseChapterAndSection(text, chapter, section)) {
    if (chapter < 0 || section < 0) __builtin_trap();
    int32_t c2 = -1, s2 = -1;
    std::string printed = std::to_string(chapter) + "_" + std::to_string(section);
    if (!nz::pref_key::ParseChapterAndSection(printed, c2, s2) || c2 != chapter || s2 != section)
      __builtin_trap();
  } else if (chapter != -7 || section != -7) {
    __builtin_trap();  // a refused text leaves the position alone
  }
  // The store in memory: whatever key and value, a string reads back as written and is not an
  // integer.
  nz::Prefs prefs("");
  const size_t cut = size / 2;
  std::string key = text.substr(0, cut), value = text.substr(cut);
  prefs.SetString(key, value);
  if (prefs.GetString(key) != value || prefs.GetInt(key, 42) != 42) __builtin_trap();
  prefs.SetInt(nz::pref_key::OpenedHint(chapter, section, static_cast<int>(size)), 1);
  if (prefs.GetInt(nz::pref_key::OpenedHint(chapter, section, static_cast<int>(size))) != 1)
    __builtin_trap();
  return 0;
}
