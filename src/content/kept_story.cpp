#include "content/kept_story.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/files.h"
#include "engine/log.h"

namespace nz {

std::string KeptStoryPath(const std::string& dataDir) { return dataDir + "/kept_story.dat"; }

namespace {
// The copy's first line: the URL and validators are short, so this is plenty.
constexpr size_t kMaxRecordBytes = 64 * 1024;

// A damaged copy would be read (and refused) again at every launch: it is moved aside, where a
// developer can still look at it, and the next good reply is kept afresh.
std::nullopt_t SetAside(const std::string& dataDir, const std::string& why) {
  const std::string path = KeptStoryPath(dataDir), aside = path + ".corrupt";
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec)
    Log().error("### the kept story {} is damaged ({}) and cannot be moved aside: {}", path, why,
                ec.message());
  else
    Log().error("### the kept story {} is damaged ({}); moved to {}", path, why, aside);
  return std::nullopt;
}
}  // namespace

std::optional<KeptStory> LoadKeptStory(const std::string& dataDir, size_t maxBodyBytes) {
  const std::string path = KeptStoryPath(dataDir);
  ReadFailure why = ReadFailure::None;
  const size_t cap =
      maxBodyBytes > SIZE_MAX - kMaxRecordBytes ? SIZE_MAX : maxBodyBytes + kMaxRecordBytes;
  auto text = ReadFile(path, cap, &why);
  if (!text) {
    if (why == ReadFailure::TooLarge)
      return SetAside(dataDir, "larger than " + std::to_string(cap) + " bytes");
    return std::nullopt;
  }
  const size_t eol = text->find('\n');
  if (eol == std::string::npos || eol > kMaxRecordBytes) return SetAside(dataDir, "no record");
  nlohmann::json meta = nlohmann::json::parse(text->begin(), text->begin() + eol, nullptr, false);
  if (!meta.is_object()) return SetAside(dataDir, "its record is not JSON");
  KeptStory k;
  try {
    k.url = meta.at("url").get<std::string>();
    k.etag = meta.value("etag", std::string());
    k.lastModified = meta.value("last_modified", std::string());
    k.fetchedAt = meta.value("fetched_at", int64_t{0});
    const auto size = meta.at("size").get<uint64_t>();
    // A copy cut short is no copy: the size written with it must match what is there.
    if (text->size() - eol - 1 != size) return SetAside(dataDir, "not the size it was kept at");
    if (size > maxBodyBytes) return SetAside(dataDir, "larger than any story read");
  } catch (const std::exception&) {
    return SetAside(dataDir, "its record is incomplete");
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
