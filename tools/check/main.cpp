// nazotoki-check: reads a content file with the game's own reader and lists what would go wrong
// in play, for the story writers.
//
//   nazotoki-check content/nazotoki.json [--assets DIR] [--quiet-unknown]
//   nazotoki-check https://storage.example.com/nazotoki.json [--data-dir DIR]
//
// For a web URL it also says which copy the game would play: the reply, or the story kept in the
// data directory from the last good launch (asked for conditionally, as the game asks).
//
// Exit code: 0 clean, 1 problems found (listed on stdout), 2 the file cannot be read at all.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content_check.h"
#include "content/content_reader.h"
#include "content/kept_story.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"

namespace fs = std::filesystem;

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: nazotoki-check FILE|URL [--assets DIR] [--data-dir DIR] [--quiet-unknown]\n"
               "  FILE|URL  a content file, or an http(s):// or file:// URL of one\n"
               "  --assets  the assets folder the names resolve under (default: the assets/\n"
               "            beside the file's content/ folder, else ./assets)\n"
               "  --data-dir  where the game keeps its copy of a web story (default: the\n"
               "            game's own data directory)\n"
               "  --quiet-unknown  do not list members that match no key\n");
}

bool IsWebUrl(const std::string& s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0;
}

bool IsUrl(const std::string& s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0 || s.rfind("file://", 0) == 0;
}

std::string DefaultAssets(const std::string& file) {
  std::error_code ec;
  std::vector<fs::path> candidates;
  if (!file.empty()) {
    fs::path p = fs::absolute(file, ec).parent_path();
    candidates.push_back(p.parent_path() / "assets");
    candidates.push_back(p / "assets");
  }
  candidates.push_back(fs::current_path(ec) / "assets");
  for (const auto& c : candidates)
    if (fs::is_directory(c, ec)) return c.string();
  return "";
}

std::string Quoted(const std::string& v) { return v.empty() ? "(none)" : v; }

std::string Age(int64_t fetchedAt) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::time_t t = static_cast<std::time_t>(fetchedAt);
  std::tm tm{};
  char when[32] = "?";
  if (gmtime_r(&t, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
  const int64_t age = now - fetchedAt;
  std::string ago;
  if (age < 0) {
    ago = "in the future: the clock was changed";
  } else if (age < 120) {
    ago = std::to_string(age) + " s ago";
  } else if (age < 2 * 3600) {
    ago = std::to_string(age / 60) + " min ago";
  } else if (age < 2 * 86400) {
    ago = std::to_string(age / 3600) + " h ago";
  } else {
    ago = std::to_string(age / 86400) + " days ago";
  }
  return std::string(when) + ", " + ago;
}

}  // namespace

int main(int argc, char** argv) {
  std::string source, assets, dataDir;
  bool quietUnknown = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--quiet-unknown") {
      quietUnknown = true;
    } else if (a == "-h" || a == "--help") {
      Usage();
      return 0;
    } else if (source.empty() && (a.empty() || a[0] != '-')) {
      source = a;
    } else {
      Usage();
      return 2;
    }
  }
  if (source.empty()) {
    Usage();
    return 2;
  }
  nz::SetLogToStderr(false);  // the report is ours; the engine's log lines stay out of it

  std::string text, localFile;
  long httpStatus = 200;
  // The copy the game holds of this web story; what it would play is said once the reply is read.
  std::optional<nz::KeptStory> kept;
  bool web = IsWebUrl(source), playsKept = false;
  auto copyLine = [&](const std::string& line) {
    std::printf("%s: copy: %s\n", source.c_str(), line.c_str());
  };
  if (web) {
    if (dataDir.empty()) dataDir = nz::DefaultDataDir();
    kept = nz::LoadKeptStory(dataDir);
    if (kept && kept->url != source) {
      copyLine("the copy kept in " + dataDir + " is of another story (" + kept->url + ")");
      kept.reset();
    } else if (kept) {
      copyLine("kept " + nz::KeptStoryPath(dataDir) + ": " + std::to_string(kept->body.size()) +
               " bytes, ETag " + Quoted(kept->etag) + ", Last-Modified " +
               Quoted(kept->lastModified) + ", fetched " + Age(kept->fetchedAt));
    } else {
      copyLine("no story kept in " + dataDir);
    }
  }
  if (IsUrl(source)) {
    nz::HttpClient http;
    nz::HttpResult result;
    nz::HttpConditions conditions;
    if (kept) conditions = {kept->etag, kept->lastModified};
    http.Get(source, conditions, [&](const nz::HttpResult& r) { result = r; });
    http.WaitAll();
    if (!result.transportOk) {
      std::printf("%s: cannot fetch: %s\n", source.c_str(), result.error.c_str());
      if (web)
        copyLine(kept ? "the game would play the kept copy (the download failed)"
                      : "the game would have no story and show the offline notice");
      return 2;
    }
    httpStatus = result.status;
    text = std::move(result.body);
    if (web && result.status == 304 && kept) {
      // Unchanged on the server: what is checked is the copy the game would play.
      playsKept = true;
      httpStatus = 200;
      text = kept->body;
      copyLine("the game would play the kept copy: unchanged on the server (304, " +
               std::to_string(result.wireBytes) + " bytes on the wire)");
    } else if (web) {
      copyLine("HTTP " + std::to_string(result.status) + ", " +
               std::to_string(result.wireBytes) + " bytes on the wire");
    }
    if (source.rfind("file://", 0) == 0) localFile = source.substr(7);
  } else {
    auto data = nz::ReadFile(source);
    if (!data) {
      std::printf("%s: cannot read the file\n", source.c_str());
      return 2;
    }
    text = std::move(*data);
    localFile = source;
  }
  if (assets.empty()) assets = DefaultAssets(localFile);

  std::vector<std::string> unknown, duplicates;
  nz::ContentReadOptions options;
  if (!quietUnknown) options.onUnknownMember = [&](const std::string& p) { unknown.push_back(p); };
  options.onDuplicateMember = [&](const std::string& p, const char* kept) {
    duplicates.push_back(p + " is given more than once (the game takes " + kept + ")");
  };
  nz::ContentReader reader(options);
  nz::RemoteData data;
  nz::ContentError error;
  if (!reader.Read(text, data, &error)) {
    std::printf("%s: %s\n", source.c_str(), error.ToString().c_str());
    if (web)
      copyLine(kept ? "the game would play the kept copy (the reply is not a story)"
                    : "the game would have no story and show the offline notice");
    return 2;
  }
  if (web && !playsKept) {
    // The game loads a story only with its "status" object; anything else falls back.
    if (!data.HasStatus)
      copyLine(kept ? "the game would play the kept copy (the reply is not a story)"
                    : "the game would have no story and show the offline notice");
    else if (!nz::FatalProblems(data).empty())
      copyLine(kept ? "the game would play the kept copy (the reply has no story to play)"
                    : "the game would play this reply but not keep it (no story to play)");
    else
      copyLine(httpStatus == 200 ? "the game would play this reply and keep it"
                                 : "the game would play this reply but not keep it (not a 200)");
  }

  nz::ContentCheckOptions checkOptions;
  checkOptions.assetsDir = assets;
  checkOptions.httpStatus = httpStatus;
  for (const auto& r : reader.Repairs()) checkOptions.textRepairs.push_back(r.ToString());
  checkOptions.textRepairCount = reader.RepairCount();
  checkOptions.byteOrderMark = reader.HadByteOrderMark();
  checkOptions.duplicates = std::move(duplicates);
  auto problems = nz::CheckContent(data, checkOptions);
  size_t counted = 0;
  for (const auto& p : problems) {
    std::printf("%s: %s%s\n", source.c_str(), p.note ? "note: " : "", p.ToString().c_str());
    if (!p.note) ++counted;
  }
  // Unknown members are ignored by the game; a misspelt key is the usual reason for one.
  for (const auto& u : unknown) {
    std::printf("%s: note: \"%s\" matches no key and is ignored\n", source.c_str(), u.c_str());
  }
  if (assets.empty()) {
    std::printf("%s: note: no assets folder found; pictures and sounds were not checked\n",
                source.c_str());
  }
  size_t talks = 0;
  for (const auto& c : data.Chapters())
    for (const auto& s : c.Sections) talks += s.Talks.size();
  std::fprintf(stderr, "%s: %zu chapters, %zu talks, %zu problems\n", source.c_str(),
               data.Chapters().size(), talks, counted);
  return counted == 0 ? 0 : 1;
}
