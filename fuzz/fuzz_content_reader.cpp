// The content reader on arbitrary bytes: it must read or refuse, never crash, hang or read out
// of bounds; what it reads must survive the checks and the checked story access.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/content_check.h"
#include "content/content_reader.h"
#include "engine/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    nz::SetLogToStderr(false);
    nz::Log().set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  std::string text(reinterpret_cast<const char*>(data), size);

  nz::RemoteData content;
  nz::ContentError error;
  nz::ContentReadOptions options;
  size_t unknown = 0;
  options.onUnknownMember = [&](const std::string&) { ++unknown; };
  nz::ContentReader reader(options);
  // The same text read as large files are, in pieces on helper threads (here from the first
  // byte on): it must succeed or fail alike, with the same fault at the same place.
  nz::ContentReadOptions threaded;
  threaded.parallelBytes = 0;
  nz::RemoteData fromThreads;
  nz::ContentError threadError;
  const bool threadsOk = nz::ReadRemoteData(text, fromThreads, &threadError, threaded);
  if (!reader.Read(text, content, &error)) {
    (void)error.ToString();
    if (error.line > 0 && error.offset > size) __builtin_trap();  // a place outside the text
    if (threadsOk || threadError.ToString() != error.ToString()) __builtin_trap();
    return 0;
  }
  // Read in pieces or whole, every record is the same.
  if (!threadsOk || !(fromThreads == content)) __builtin_trap();
  // A second read of the same text without the unknown-member hook gives the same story.
  nz::RemoteData again;
  if (!nz::ReadRemoteData(text, again) || again.Chapters().size() != content.Chapters().size()) {
    __builtin_trap();
  }
  (void)nz::CheckContent(content, nz::ContentCheckOptions{});
  const auto& chapters = content.Chapters();
  // Positions around and beyond every list, as a stale save file could hold.
  for (int c = -1; c <= static_cast<int>(chapters.size()) && c < 8; ++c) {
    for (int s = -1; s < 4; ++s) {
      for (int t : {-1, 0, 1, 1000}) {
        (void)nz::TalkAt(chapters, c, s, t);
        nz::StoryPosition pos{c, s, t};
        if (nz::ClampPosition(chapters, pos) &&
            !nz::TalkAt(chapters, pos.chapter, pos.section, pos.talk)) {
          __builtin_trap();  // a clamped position must name a talk
        }
      }
    }
  }
  return 0;
}
