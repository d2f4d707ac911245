// nazotoki-check: reads a content file with the game's own reader and lists what would go wrong
// in play, for the story writers.
//
//   nazotoki-check content/nazotoki.json [--assets DIR] [--quiet-unknown] [--json]
//   nazotoki-check https://storage.example.com/nazotoki.json [--data-dir DIR]
//
// Each finding is one line in the form compilers use, so an editor's problem list takes the
// writer to it: "content/nazotoki.json:812:8: error: chapter 0, section 2, talk 5 (id 31): jump
// 99 matches no talk of the chapter". Problems are errors, notes warnings. --json writes the same
// findings as one JSON document for other tools.
//
// For a web URL it also says which copy the game would play: the reply, or the story kept in the
// data directory from the last good launch (asked for conditionally, as the game asks).
//
// Exit code: 0 clean, 1 problems found (listed on stdout), 2 the file cannot be read at all.
#include <algorithm>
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
#include "content/json_places.h"
#include "desk_pictures.h"
#include "story_map.h"
#include "content/kept_story.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: nazotoki-check FILE|URL [--assets DIR] [--data-dir DIR] [--quiet-unknown]\n"
               "                      [--json] [--map FILE.html] [--regions DIR]\n"
               "  FILE|URL  a content file, or an http(s):// or file:// URL of one\n"
               "  --assets  the assets folder the names resolve under (default: the assets/\n"
               "            beside the file's content/ folder, else ./assets)\n"
               "  --data-dir  where the game keeps its copy of a web story (default: the\n"
               "            game's own data directory)\n"
               "  --quiet-unknown  do not list members that match no key\n"
               "  --json    the findings as one JSON document on stdout\n"
               "  --map     writes the story as one page to look at in a browser: sections,\n"
               "            talks, the ways between them, puzzles and what was found\n"
               "  --regions writes one PNG per puzzle into DIR: the picture as the player sees\n"
               "            it, its answer region, touch target and the other regions on it\n");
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

using nz::desk::Finding;

class Report {
 public:
  Report(std::string source, bool json) : _source(std::move(source)), _json(json) {}
  void Add(Finding f) { _findings.push_back(std::move(f)); }
  const std::vector<Finding>& Findings() const { return _findings; }
  void Copy(const std::string& line) {
    if (_json) {
      _copy.push_back(line);
    } else {
      std::printf("%s: copy: %s\n", _source.c_str(), line.c_str());
    }
  }
  size_t Errors() const {
    size_t n = 0;
    for (const auto& f : _findings) n += f.error ? 1 : 0;
    return n;
  }
  // Prints what was found; readable says whether the file was a story at all.
  void Print(bool readable, size_t chapters, size_t talks) const {
    if (!_json) {
      for (const auto& f : _findings)
        std::printf("%s:%d:%d: %s: %s\n", _source.c_str(), f.line, f.column,
                    f.error ? "error" : "warning", f.message.c_str());
      return;
    }
    nlohmann::json out = {{"file", _source}, {"readable", readable}, {"chapters", chapters},
                          {"talks", talks},  {"errors", Errors()},
                          {"warnings", _findings.size() - Errors()}};
    nlohmann::json list = nlohmann::json::array();
    for (const auto& f : _findings) {
      nlohmann::json j = {{"line", f.line},
                          {"column", f.column},
                          {"severity", f.error ? "error" : "warning"},
                          {"message", f.message},
                          {"path", f.path}};
      if (f.chapter >= 0) j["chapter"] = f.chapter;
      if (f.section >= 0) j["section"] = f.section;
      if (f.talk >= 0) j["talk"] = f.talk;
      list.push_back(std::move(j));
    }
    out["findings"] = std::move(list);
    if (!_copy.empty()) out["copy"] = _copy;
    std::printf("%s\n", out.dump(1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
  }

 private:
  std::string _source;
  bool _json;
  std::vector<Finding> _findings;
  std::vector<std::string> _copy;
};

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
  std::string source, assets, dataDir, mapFile, regionsDir;
  bool quietUnknown = false, json = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--assets" && i + 1 < argc) {
      assets = argv[++i];
    } else if (a == "--data-dir" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--quiet-unknown") {
      quietUnknown = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--map" && i + 1 < argc) {
      mapFile = argv[++i];
    } else if (a == "--regions" && i + 1 < argc) {
      regionsDir = argv[++i];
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
  Report report(source, json);
  auto copyLine = [&](const std::string& line) { report.Copy(line); };
  // Faults before there is any text: the whole file is their place.
  auto unreadable = [&](const std::string& message) {
    report.Add({1, 1, true, message, "", -1, -1, -1});
    report.Print(false, 0, 0);
    return 2;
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
      if (web)
        copyLine(kept ? "the game would play the kept copy (the download failed)"
                      : "the game would have no story and show the offline notice");
      return unreadable("cannot fetch: " + result.error);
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
      return unreadable("cannot read the file");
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
    if (web)
      copyLine(kept ? "the game would play the kept copy (the reply is not a story)"
                    : "the game would have no story and show the offline notice");
    Finding f{std::max(error.line, 1), std::max(error.column, 1), true,
              error.path.empty() ? error.message : error.path + ": " + error.message,
              error.path, -1, -1, -1};
    report.Add(std::move(f));
    report.Print(false, 0, 0);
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
  for (auto& p : nz::CheckStoryFlow(data)) problems.push_back(std::move(p));
  const nz::JsonPlaces places(text);
  for (const auto& p : problems) {
    Finding f;
    f.error = !p.note;
    f.message = p.ToString();
    f.chapter = p.chapter;
    f.section = p.section;
    f.talk = p.talk;
    int line = 0, column = 0;
    f.path = nz::ProblemPath(p, data, &line, &column);
    if (line > 0) {
      // The place goes in front, as for every other line.
      f.line = line;
      f.column = column;
      f.message = f.message.substr(std::min(f.message.find(": ") + 2, f.message.size()));
    } else {
      // A member given twice is shown where it is given again.
      const bool twice = p.message.find(" is given more than once") != std::string::npos;
      places.Locate(f.path, f.line, f.column, twice ? 1 : 0);
    }
    report.Add(std::move(f));
  }
  // Unknown members are ignored by the game; a misspelt key is the usual reason for one.
  for (const auto& u : unknown) {
    Finding f;
    f.error = false;
    f.message = "\"" + u + "\" matches no key and is ignored";
    f.path = u;
    places.Locate(u, f.line, f.column);
    report.Add(std::move(f));
  }
  if (assets.empty()) {
    report.Add({1, 1, false, "no assets folder found; pictures and sounds were not checked", "",
                -1, -1, -1});
  }
  size_t talks = 0;
  for (const auto& c : data.Chapters())
    for (const auto& s : c.Sections) talks += s.Talks.size();
  int written = 0;
  if (!regionsDir.empty()) {
    std::error_code ec;
    fs::create_directories(regionsDir, ec);
    for (const auto& view : nz::desk::Puzzles(data, assets)) {
      SDL_Surface* canvas = nz::desk::RenderCanvas(view);
      const std::string out = (fs::path(regionsDir) / view.FileName()).string();
      if (!nz::desk::SavePng(canvas, out)) {
        report.Add({1, 1, true, "cannot write " + out, "", -1, -1, -1});
        written = 2;
      }
      if (canvas) SDL_FreeSurface(canvas);
    }
  }
  if (!mapFile.empty()) {
    nz::desk::MapInput in{source, text, data, places, assets, report.Findings()};
    if (!nz::desk::WriteStoryMap(in, mapFile)) {
      report.Add({1, 1, true, "cannot write " + mapFile, "", -1, -1, -1});
      written = 2;
    }
  }
  report.Print(true, data.Chapters().size(), talks);
  if (written) return written;
  const size_t counted = report.Errors();
  std::fprintf(stderr, "%s: %zu chapters, %zu talks, %zu problems\n", source.c_str(),
               data.Chapters().size(), talks, counted);
  return counted == 0 ? 0 : 1;
}
