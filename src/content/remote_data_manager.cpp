#include "content/remote_data_manager.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>

#include "content/content_check.h"
#include "content/content_reader.h"
#include "content/kept_story.h"
#include "engine/files.h"
#include "engine/http.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace nz {

NZ_REGISTER_COMPONENT(RemoteDataManager);

namespace {

// Class-wide: one copy for the process, like the content itself.
struct Shared {
  std::unique_ptr<RemoteData> remoteData;
  // Records replaced by a later read (a retried download, the writer's story read again): a
  // screen or dialog still open holds pointers into them until its next entry.
  std::vector<std::unique_ptr<RemoteData>> replaced;
  bool done = false;
  bool saveDone = false;
  bool playingKept = false;
  std::string dataDir;
  uint64_t maxContentBytes = 48u * 1024 * 1024;
  RemoteDataManager* instance = nullptr;
};

Shared& S() {
  static Shared s;
  return s;
}

const RemoteData& EmptyData() {
  static const RemoteData empty;
  return empty;
}

// Problems of a content file that was read are logged once at load: the screens read it through
// the checked accessors, so they carry on, but a writer sees what to fix. Notes (a line that
// pages at the large text size, say) change nothing in play: they go to the log, not the
// player's console; nazotoki-check shows them all.
void LogContentProblems(const RemoteData& data) {
  constexpr size_t kMaxLines = 20;
  auto problems = CheckContent(data, ContentCheckOptions{});
  for (size_t i = 0; i < problems.size() && i < kMaxLines; ++i) {
    if (problems[i].note) {
      Log().info("### content: {}", problems[i].ToString());
    } else {
      Log().warn("### content: {}", problems[i].ToString());
    }
  }
  if (problems.size() > kMaxLines) {
    Log().warn("### content: ... and {} more problems", problems.size() - kMaxLines);
  }
}

}  // namespace

RemoteDataManager* RemoteDataManager::Instance() {
  if (!S().instance) {
    Log().error(
        "RemoteDataManager: シーンのどのオブジェクトにもこのコンポーネントが付いていません");
  }
  return S().instance;
}

void RemoteDataManager::LoadSettings(const nlohmann::json& settings) {
  if (!settings.is_object()) return;
  auto url = settings.find("m_RemoteUrl");
  if (url != settings.end() && url->is_string()) _sceneUrl = url->get<std::string>();
  auto max = settings.find("maxContentBytes");
  if (max != settings.end() && max->is_number_integer() && max->get<int64_t>() > 0) {
    _maxContentBytes = max->get<uint64_t>();
  }
}

std::string RemoteDataManager::ResolveUrl(const std::string& url, const std::string& baseDir) {
  if (url.size() < 5 || !KeyEqualsIgnoreCase(std::string_view(url).substr(0, 5), "file:")) {
    return url;
  }
  std::string rest = url.substr(5);
  if (rest.rfind("//", 0) == 0) return url;  // file:///abs or file://host/...: as written
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p = fs::path(rest).is_absolute() ? fs::path(rest) : fs::path(baseDir) / rest;
  p = fs::weakly_canonical(fs::absolute(p, ec), ec);
  return "file://" + p.string();
}

void RemoteDataManager::Awake() {
  Scene* scene = GetScene();
  if (!S().instance) S().instance = this;
  S().maxContentBytes = _maxContentBytes;
  std::string assets = scene ? scene->GetResources().AssetsDir() : std::string(".");
  if (scene) S().dataDir = scene->DataDir();

  // Built-in default, then the scene's own setting, then the settings asset, then the command
  // line: the later one wins when it names something.
  m_RemoteUrl = kDefaultRemoteUrl;
  if (!_sceneUrl.empty()) m_RemoteUrl = _sceneUrl;
  if (scene) {
    nlohmann::json settings = scene->GetResources().LoadSettings(kSettingsAsset);
    auto it = settings.find("REMOTE_URL");
    if (it != settings.end() && it->is_string() && !it->get<std::string>().empty()) {
      m_RemoteUrl = it->get<std::string>();
    }
    if (!scene->Services().contentUrl.empty()) m_RemoteUrl = scene->Services().contentUrl;
  }
  // Relative file URLs are relative to the folder that holds assets/ (where content/ lives).
  std::error_code ec;
  std::filesystem::path base = std::filesystem::absolute(assets, ec).parent_path();
  if (std::filesystem::path(assets).filename().empty()) base = base.parent_path();
  m_RemoteUrl = ResolveUrl(m_RemoteUrl, base.string());
  Notice("### content URL: {}", m_RemoteUrl);
  StartRoutine(Download(m_RemoteUrl));
}

void RemoteDataManager::OnDestroy() {
  if (S().instance == this) S().instance = nullptr;
}

void RemoteDataManager::RetryDownload() { StartRoutine(Download(m_RemoteUrl)); }

namespace {
struct PendingGet {
  bool finished = false;
  HttpResult result;
  std::optional<KeptStory> kept;
};

// When the kept copy was fetched, as nazotoki-check tells it: "2027-01-04 15:10 UTC".
std::string KeptWhen(const KeptStory& kept) {
  if (kept.fetchedAt <= 0) return "an earlier launch";
  const std::time_t t = static_cast<std::time_t>(kept.fetchedAt);
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) return "an earlier launch";
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M UTC", &tm);
  return buf;
}

bool IsWebUrl(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// The kept copy of this very URL's story (a copy of another story is no fallback for this one).
// Only stories from the web are kept: a file on this machine is its own copy.
std::optional<KeptStory> KeptFor(const std::string& url) {
  if (!IsWebUrl(url) || S().dataDir.empty()) return std::nullopt;
  auto kept = LoadKeptStory(S().dataDir, S().maxContentBytes);
  if (!kept || kept->url != url) return std::nullopt;
  return kept;
}
}  // namespace

Routine RemoteDataManager::Download(std::string url) {
  // The request's result lands in this small shared record, so the HTTP callback stays harmless
  // if the routine (or this component) is gone by the time it is delivered.
  auto pending = std::make_shared<PendingGet>();
  ++_pending;
  pending->kept = KeptFor(url);
  HttpConditions conditions;
  if (pending->kept) conditions = {pending->kept->etag, pending->kept->lastModified};
  HttpClient* http = GetScene() ? GetScene()->Http() : nullptr;
  if (http) {
    http->Get(url, conditions, [pending](const HttpResult& r) {
      pending->result = r;
      pending->finished = true;
    });
  } else {
    pending->result.url = url;
    pending->result.error = "HTTP unavailable";
    pending->result.failure = HttpFailure::Other;
    pending->finished = true;
  }
  // Named, not a temporary: GCC 12 destroys a capturing lambda temporary in a co_await operand
  // twice, which here freed the shared record early.
  auto finished = [pending] { return pending->finished; };
  bool late = false;
  if (pending->kept && !S().done && GetScene()) {
    Scene* scene = GetScene();
    const double until = scene->Time() + kKeptGraceSeconds;
    auto finishedOrSlow = [pending, scene, until] {
      return pending->finished || scene->Time() >= until - 1e-9;
    };
    co_await Until(finishedOrSlow);
    late = !pending->finished && PlayKeptWhileWaiting(*pending->kept);
  }
  co_await Until(finished);
  --_pending;
  // The rest is plain code outside the coroutine (GCC 12 mishandles some temporaries in one).
  if (late)
    DownloadedLate(pending->result, *pending->kept);
  else
    Downloaded(pending->result, pending->kept);
  pending.reset();  // the request is released with the routine
}

bool RemoteDataManager::PlayKeptWhileWaiting(const KeptStory& kept) {
  if (S().done || !SaveMsgData(kept.body)) return false;
  S().done = true;
  S().playingKept = true;
  Log().info("### content: no answer after {} s; the kept story is played while it comes",
             kKeptGraceSeconds);
  Log().info("### {}", kKeptNotice);
  return true;
}

void RemoteDataManager::DownloadedLate(HttpResult& r, const KeptStory& kept) {
  if (!r.transportOk) {
    // The same one line as a failure that came before the copy was put in play.
    Log().info("### content: the download failed ({}); the kept story goes on", r.error);
    Log().warn("the story could not be fetched ({}); playing the copy kept from {}",
               FailureInWords(r), KeptWhen(kept));
    return;
  }
  if (r.status == 304) {
    // The copy in play is the current story after all.
    S().playingKept = false;
    Log().info("### content: unchanged (304); the kept story is the current one");
    return;
  }
  if (r.status != 200 || !IsWebUrl(r.url) || S().dataDir.empty()) {
    Log().warn("### content: HTTP {} from {} after the kept story was put in play", r.status,
               r.url);
    return;
  }
  // Read on its own, never over the story being played: only a story to play is kept.
  ContentReadOptions options;
  options.maxBytes = S().maxContentBytes;
  ContentReader reader(options);
  RemoteData data;
  if (r.body.size() > S().maxContentBytes || !reader.Read(r.body, data, nullptr) ||
      !data.HasStatus || !FatalProblems(data).empty()) {
    Log().warn("### content: the late reply is no story to play; the kept copy stays");
    return;
  }
  KeepReply(r, std::move(r.body));
  Log().info("### content: a newer story arrived; it is played from the next launch");
}

bool RemoteDataManager::PlayKept(const KeptStory& kept, const std::string& warning) {
  if (!SaveMsgData(kept.body)) return false;
  S().done = true;
  S().playingKept = true;
  Log().warn("{}", warning);
  Log().info("### {}", kKeptNotice);
  return true;
}

void RemoteDataManager::KeepReply(const HttpResult& r, std::string body) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  SaveKeptStory(S().dataDir,
                {r.url, r.etag, r.lastModified,
                 std::chrono::duration_cast<std::chrono::seconds>(now).count(), std::move(body)});
}

void RemoteDataManager::Downloaded(HttpResult& r, const std::optional<KeptStory>& kept) {
  if (r.transportOk && r.status == 304 && kept) {
    // Unchanged since the last good launch: the kept story is the current one.
    Log().info("### content: unchanged (304, {} bytes on the wire); the kept story is read",
               r.wireBytes);
    if (SaveMsgData(kept->body)) {
      S().done = true;
      S().playingKept = false;
      Log().info("S3 Download Success");
      Log().info("### データ取得 成功");
      return;
    }
  } else if (!r.transportOk) {
    // The downloader's own lines go to the log file; the console gets one line in words below,
    // an error only when there is nothing to play.
    Log().info("===================");
    Log().info("{}", r.error);
    Log().info("S3 Download Failure");
    Log().info("### データ取得 失敗");
    if (S().done) {
      // A retry that failed while a story is already in hand changes nothing for the player.
      Log().info("the story could not be fetched again ({}); the one in hand plays on",
                 FailureInWords(r));
    } else if (!kept || !PlayKept(*kept, fmt::format("the story could not be fetched ({}); "
                                                     "playing the copy kept from {}",
                                                     FailureInWords(r), KeptWhen(*kept)))) {
      Log().error("the story could not be fetched ({}) and no copy of it is kept here",
                  FailureInWords(r));
    }
    return;
  } else {
    // The body is read whatever the status: an error page simply fails to be a content file.
    if (r.status != 200) Log().warn("### content: HTTP {} from {}", r.status, r.url);
    std::optional<std::string> body(std::move(r.body));
    if (SaveMsgData(body)) {
      // A reply the game cannot play ({"status": {}} alone, chapters without talks) is no story:
      // it must not push a good kept copy aside, now or at the next launches.
      const auto fatal = FatalProblems(GetRemoteData());
      if (!fatal.empty()) {
        Log().error("### データ読込 失敗: the reply is no story to play ({}); it is not kept",
                    fatal.front().message);
        if (kept && PlayKept(*kept, fmt::format("the story from {} is no story to play; "
                                                "playing the copy kept from {}",
                                                UrlPlace(r.url), KeptWhen(*kept))))
          return;
      }
      S().done = true;
      S().playingKept = false;
      Log().info("S3 Download Success");
      Log().info("### データ取得 成功");
      // Only a whole, good reply becomes the copy the next launches fall back on.
      if (r.status == 200 && fatal.empty() && IsWebUrl(r.url) && !S().dataDir.empty())
        KeepReply(r, *body);
      return;
    }
  }
  // No story came: the last good one is played. The reply's fault is logged above; this line
  // says what the player gets instead.
  if (kept && !S().done)
    PlayKept(*kept,
             fmt::format("the story from {} could not be read; playing the copy kept from {}",
                         UrlPlace(r.url), KeptWhen(*kept)));
}

bool RemoteDataManager::SaveMsgData(const std::optional<std::string>& json) {
  if (!json) {
    std::string dir = StreamingAssetPath();
    if (!EnsureDir(dir)) Log().error("### cannot create {}", dir);
    return true;
  }
  if (json->size() > S().maxContentBytes) {
    Log().error("### データ読込 失敗: the content file is larger than {} bytes",
                S().maxContentBytes);
    return false;
  }
  ContentReadOptions options;
  options.maxBytes = S().maxContentBytes;
  ContentReader reader(options);
  auto data = std::make_unique<RemoteData>();
  ContentError error;
  if (!reader.Read(*json, *data, &error)) {
    Log().error("### データ読込 失敗: {}", error.ToString());
    return false;
  }
  // Without the general block the file is not loaded, and the record held so far stays: the
  // screens never see a half-configured content file.
  if (!data->HasStatus) {
    Log().error("### データ読込 失敗: the content file has no \"status\" object");
    return false;
  }
  // Bytes that were not UTF-8 were read as U+FFFD so the story still plays; the writer is told
  // where they are.
  constexpr size_t kMaxRepairLines = 20;
  for (size_t i = 0; i < reader.Repairs().size() && i < kMaxRepairLines; ++i) {
    Log().warn("### content: {}", reader.Repairs()[i].ToString());
  }
  if (reader.RepairCount() > kMaxRepairLines) {
    Log().warn("### content: ... and {} more bytes that are not UTF-8",
               reader.RepairCount() - kMaxRepairLines);
  }
  if (reader.HadByteOrderMark()) {
    Log().info("### content: the file starts with a UTF-8 byte-order mark (skipped)");
  }
  if (!data->HasStatusAndroid) {
    Log().warn("### content: no \"status_android\" object; its values read as 0");
  }
  Log().debug("cpe_stage_id {}", data->Status.CpeStageId);
  LogContentProblems(*data);
  constexpr size_t kKeptReplaced = 8;
  if (S().remoteData) S().replaced.push_back(std::move(S().remoteData));
  if (S().replaced.size() > kKeptReplaced) S().replaced.erase(S().replaced.begin());
  S().remoteData = std::move(data);
  return true;
}

const RemoteData& RemoteDataManager::GetRemoteData() {
  return S().remoteData ? *S().remoteData : EmptyData();
}
const std::vector<Chapter>& RemoteDataManager::GetData() { return GetRemoteData().Chapters(); }
const Status& RemoteDataManager::GetStatus() { return GetRemoteData().StatusAndroid; }
const std::vector<Trap>& RemoteDataManager::GetTrap() { return GetRemoteData().TrapAndroid; }
bool RemoteDataManager::IsDone() { return S().done; }
bool RemoteDataManager::PlayingKeptStory() { return S().playingKept; }
bool RemoteDataManager::IsSaveDone() { return S().saveDone; }

const Chapter* RemoteDataManager::GetChapter(int chapter) { return ChapterAt(GetData(), chapter); }
const Section* RemoteDataManager::GetSection(int chapter, int section) {
  return SectionAt(GetData(), chapter, section);
}
const Talk* RemoteDataManager::GetTalk(int chapter, int section, int talk) {
  return TalkAt(GetData(), chapter, section, talk);
}

std::string RemoteDataManager::StreamingAssetPath() { return S().dataDir + "/res"; }

std::string RemoteDataManager::FilePath(const std::string& fileName) {
  return StreamingAssetPath() + "/" + fileName;
}

void RemoteDataManager::SaveTextFiles() {
  S().saveDone = true;
  Log().info("### S3 Download Done ###");
}

std::string RemoteDataManager::LoadTextFiles(const std::string& id) {
  std::string path = FilePath(id + ".txt");
  auto text = ReadFile(path);
  if (!text) {
    Log().error("cannot read {}", path);
    return "";
  }
  return *text;
}

bool RemoteDataManager::saveText(const std::string& path, const std::string& text) {
  std::string full = S().dataDir + path;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
  if (!WriteFileAtomic(full, text)) {
    Log().error("cannot write {}", full);
    return false;
  }
  return true;
}

std::string RemoteDataManager::readText(const std::string& path) {
  std::string full = S().dataDir + path;
  auto text = ReadFile(full);
  if (!text) {
    Log().error("cannot read {}", full);
    return "";
  }
  return *text;
}

void RemoteDataManager::LogLoadJsonFailure(const std::string& what) {
  Log().error("LoadJsonDataFromJsonText: {}", what);
}

template <>
std::optional<RemoteData> RemoteDataManager::LoadJsonDataFromJsonText<RemoteData>(
    std::string_view json) {
  RemoteData data;
  ContentError error;
  if (!ReadRemoteData(json, data, &error)) {
    LogLoadJsonFailure(error.ToString());
    return std::nullopt;
  }
  return data;
}

void RemoteDataManager::ResetShared() {
  Shared& s = S();
  s.remoteData.reset();
  s.replaced.clear();
  s.done = false;
  s.saveDone = false;
  s.playingKept = false;
}

}  // namespace nz
