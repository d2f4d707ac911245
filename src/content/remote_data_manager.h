#pragma once
// RemoteDataManager: fetches the content file when the game starts, reads it and holds it for the
// rest of the run. Every screen reads the story and the remote configuration through it.
//
// The held record and the done flag are class-wide (one copy for the process), so the accessors
// are static and work with or without an instance: RemoteDataManager::GetData(). Before the first
// successful read they return empty records (no chapters, a zero Status), never garbage.
//
// The content URL, first found wins:
//   1. the command line's --content-url (Scene::Services().contentUrl), when not empty;
//   2. REMOTE_URL of the settings asset "settings/EditorSettingData", when not empty;
//   3. the scene setting "m_RemoteUrl" of the component;
//   4. the built-in default, the bundled sample story kDefaultRemoteUrl.
// A "file:" URL with a relative path ("file:content/nazotoki.json") is taken relative to the
// folder that holds assets/, so the bundled story is found wherever the game is unpacked.
//
// Scene settings of the component: "m_RemoteUrl" (string), "maxContentBytes" (integer, default
// 48 MB: a larger body is refused before it is parsed).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/content.h"
#include "content/json_utility.h"
#include "content/kept_story.h"
#include "engine/component.h"

namespace nz {

struct HttpResult;

class RemoteDataManager : public Component {
  NZ_COMPONENT(RemoteDataManager)

 public:
  static constexpr const char* kDefaultRemoteUrl = "file:content/nazotoki.json";
  static constexpr const char* kSettingsAsset = "settings/EditorSettingData";

  // The held instance (the first one created). nullptr, with an error logged, when there is none.
  static RemoteDataManager* Instance();

  void LoadSettings(const nlohmann::json& settings) override;
  // Creation: picks the URL (above) and starts the download routine.
  void Awake() override;
  void OnDestroy() override;

  // Starts the download routine again with the same URL (the offline notice's close button, through
  // GameManager). A download still pending is not cancelled: whichever finishes last is held.
  void RetryDownload();

  // ---- the content (class-wide)
  static const RemoteData& GetRemoteData();      // the whole record; its Status is "status"
  static const std::vector<Chapter>& GetData();  // "data_android" when present, else "data"
  static const Status& GetStatus();              // "status_android"
  static const std::vector<Trap>& GetTrap();     // "trap_android"
  static bool IsDone();                          // a download has been read successfully
  // The download failed and the story kept from the last good launch is being played.
  static bool PlayingKeptStory();
  static constexpr const char* kKeptNotice = "前回の物語で遊んでいます";
  static bool IsSaveDone();
  static bool HasRemoteData() { return IsDone(); }

  // Checked lookups into GetData() for the screens: nullptr (and a logged warning) outside the
  // lists, never an out-of-range read. See also ClampPosition in content.h.
  static const Chapter* GetChapter(int chapter);
  static const Section* GetSection(int chapter, int section);
  static const Talk* GetTalk(int chapter, int section, int talk);

  // Reads the text into the held record. An absent text only makes sure StreamingAssetPath()
  // exists. False (the record and done unchanged, the reason logged) when the text is not a
  // content file or has no "status" object.
  static bool SaveMsgData(const std::optional<std::string>& json);

  // ---- the URL
  const std::string& RemoteUrl() const { return m_RemoteUrl; }
  // Replaces the URL used by the next RetryDownload (tools and tests).
  void SetRemoteUrl(std::string url) { m_RemoteUrl = std::move(url); }
  // A relative "file:" URL made absolute against baseDir; other URLs unchanged.
  static std::string ResolveUrl(const std::string& url, const std::string& baseDir);
  // Downloads started by this instance and not finished yet.
  int PendingDownloads() const { return _pending; }

  // ---- file helpers (nothing in the game calls them)
  static std::string StreamingAssetPath();                   // data directory + "/res"
  static std::string FilePath(const std::string& fileName);  // "{0}/{1}"
  static void SaveTextFiles();                               // sets saveDone
  static std::string LoadTextFiles(const std::string& id);   // FilePath(id + ".txt"), "" on error
  static bool saveText(const std::string& path, const std::string& text);  // data dir + path
  static std::string readText(const std::string& path);                    // "" on error
  // Reads a record from JSON text; nothing (the error logged) when it cannot. RemoteData goes
  // through the content reader, any other type through nlohmann's from_json.
  template <class T>
  static std::optional<T> LoadJsonDataFromJsonText(std::string_view json);

  // The log line of a failed LoadJsonDataFromJsonText.
  static void LogLoadJsonFailure(const std::string& what);

  // What a finished download does with its reply: a transport failure is logged, any status's
  // body is read as the content file and held when it is one (done set). A 200 from the web that
  // is a story to play (no FatalProblems) is kept; a 304, or a reply that brings no story or
  // none to play, plays the kept copy when there is one.
  static void Downloaded(HttpResult& result, const std::optional<KeptStory>& kept = std::nullopt);
  // A download still on its way this long after it was asked for, with a kept copy of the same
  // story at hand: the kept copy is played, so the title's start does not wait out a slow or
  // stalled network (seconds of game time).
  static constexpr double kKeptGraceSeconds = 1.0;
  // The reply of a download that came after the kept copy was put in play: the story played is
  // left as it is; a good new story becomes the copy the next launch plays, a 304 says the kept
  // copy is the current one.
  static void DownloadedLate(HttpResult& result, const KeptStory& kept);

  // Forgets the held record and the flags, as a fresh process would start (tests and tools).
  static void ResetShared();

 private:
  Routine Download(std::string url);
  // Puts the kept copy in play while the download goes on; false when it cannot be read.
  static bool PlayKeptWhileWaiting(const KeptStory& kept);
  // Puts the kept copy in play in place of what the download brought, saying why in one warning
  // line; false when the copy cannot be read.
  static bool PlayKept(const KeptStory& kept, const std::string& warning);
  // The reply becomes the copy the next launches fall back on.
  static void KeepReply(const HttpResult& r, std::string body);

  std::string m_RemoteUrl = kDefaultRemoteUrl;
  std::string _sceneUrl;  // "m_RemoteUrl" of the scene settings
  uint64_t _maxContentBytes = 48u * 1024 * 1024;
  int _pending = 0;
};

template <>
std::optional<RemoteData> RemoteDataManager::LoadJsonDataFromJsonText<RemoteData>(
    std::string_view json);

template <class T>
std::optional<T> RemoteDataManager::LoadJsonDataFromJsonText(std::string_view json) {
  nlohmann::json doc;
  std::string error;
  if (!ParseSmallJson(json, doc, &error)) {
    LogLoadJsonFailure(error);
    return std::nullopt;
  }
  try {
    return doc.get<T>();
  } catch (const std::exception& e) {
    LogLoadJsonFailure(e.what());
    return std::nullopt;
  }
}

}  // namespace nz
