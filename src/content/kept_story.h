#pragma once
// The last good story, kept in the data directory so the game can be played offline and a
// launch with unchanged content asks the server only whether it changed. One file holds it: a
// first line of JSON (the URL, its validators, when it was fetched) and then the story as it
// came. It is written whole or not at all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace nz {

struct KeptStory {
  std::string url;
  std::string etag;          // "" when the server sent none
  std::string lastModified;  // likewise
  int64_t fetchedAt = 0;     // seconds since 1970 (UTC)
  std::string body;
};

// Where the kept story lives in a data directory.
std::string KeptStoryPath(const std::string& dataDir);
// The largest story kept, as the largest content file read (its first line comes on top).
inline constexpr size_t kMaxKeptStoryBytes = 48u * 1024 * 1024;
// The kept story, or nothing when there is none or it cannot be read whole. A damaged copy (cut
// short, its first line no record, larger than maxBodyBytes and its record) is never read
// whole: it is moved aside to KeptStoryPath + ".corrupt", once, and logged.
std::optional<KeptStory> LoadKeptStory(const std::string& dataDir,
                                       size_t maxBodyBytes = kMaxKeptStoryBytes);
// Replaces the kept story at once (the old one stays when the write fails). False on failure.
bool SaveKeptStory(const std::string& dataDir, const KeptStory& story);

}  // namespace nz
