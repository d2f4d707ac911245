/*
 * Turns a story record into one file and back: a JSON header line, a newline, then the body's
 * bytes untouched. Saving puts the body's length in the header; loading checks it against what
 * follows the newline, so a damaged header or wrong length yields nothing.
 */
#include "content/kept_story.h"

#include <nlohmann/json.hpp>

#include "engine/files.h"
#include "engine/log.h"

namespace nz {

std::string KeptStoryPath(const std::string& dataDir) { return dataDir + "/kept_story.dat"; }

std::optional<KeptStory> LoadKeptStory(const std::string& dataDir) {
  auto text = ReadFile(KeptStoryPath(dataDir));
  if (!text) return std::nullopt;
  const size_t eol = text->find('\n');
  if (eol == std::string::npos) return std::nullopt;
  // With exceptions off, bad JSON comes back as a discarded value, which the object check below
  // turns away.
  nlohmann::json meta = nlohmann::json::parse(text->begin(), text->begin() + eol, nullptr, false);
  if (!meta.is_object()) return std::nullopt;
  KeptStory k;
  try {
    k.url = meta.at("url").get<std::string>();
    k.etag = meta.value("etag", std::string());
    k.lastModified = meta.value("last_modified", std::string());
    k.fetchedAt = meta.value("fetched_at", int64_t{0});
    // With the newline at index 60 in a 161-byte file, this must be 161 - 60 - 1 = 100.
    const auto size = meta.at("size").get<uint64_t>();
    // A copy cut short is no copy: the size written with it must match what is there.
    if (text->size() - eol - 1 != size) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  k.body = text->substr(eol + 1);
  return k;
}

bool SaveKeptStory(const std::string& dataDir, const KeptStory& story) {
  nlohmann::json meta = {{"url", story.url},
                         {"etag", story.etag},
                         {"last_modified", story.lastModified},
                         {"fetched_at", story.fetchedAt},
                         {"size", story.body.size()}};
  // Invalid UTF-8 in a header string becomes U+FFFD; the default handler would throw.
  std::string text = meta.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  text += '\n';
  text += story.body;
  if (!EnsureDir(dataDir) || !WriteFileAtomic(KeptStoryPath(dataDir), text)) {
    Log().error("### cannot keep the story at {}", KeptStoryPath(dataDir));
    return false;
  }
  return true;
}

}  // namespace nz
