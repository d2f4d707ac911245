#pragma once
// The game's central manager: runs the start-up (screen framework, per-frame tasks, analytics,
// waiting for the content, ad slots), calls its per-frame tasks, and holds what the screens
// share during a run: the story position, flags handing intentions from one screen to the next,
// and the ad counters. Its progress operations read and write the preference store.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "content/content.h"
#include "engine/component.h"
#include "state/records.h"
#include "state/save_manager.h"
#include "ui/layer.h"
#include "ui/singleton.h"

namespace nz::sdk {
class Analytics;
}

namespace nz {

class Node;
class Prefs;

// Managers that GameManager starts and calls every frame without knowing their classes (the
// particle clean-up lives with the story effects).
class IGameTaskManager {
 public:
  virtual ~IGameTaskManager() = default;
  virtual void Initialize() = 0;
  virtual void UpdateTask() = 0;
  // Whether UpdateTask would do nothing until a frame changes something.
  virtual bool TaskMayRest() const { return false; }
};

// The house-ad code manager's start (it lives with the ads); GameManager starts it once.
class IHouseAdLoader {
 public:
  virtual ~IHouseAdLoader() = default;
  virtual void LoadQZAD() = 0;
};

// The ad side of GameManager (it lives with the ads, above this folder): the slots set up once
// the content has arrived, and the hide and banner helpers the screens call.
class IAdPolicy {
 public:
  virtual ~IAdPolicy() = default;
  // Every network weighted in either set: its rectangle and its trap view.
  virtual void SetupSources() = 0;
  virtual void HideRectangle() = 0;
  virtual void HideTrapRectangle() = 0;
  virtual void ShowBanner() = 0;
};

class GameManager : public SingletonComponent<GameManager>,
                    public ISaveable,
                    public IScreenStarter {
  NZ_COMPONENT(GameManager)
 public:
  static constexpr const char* kSaveId = "game_manager";
  // Polls of the content loader before the offline notice (the first one at start-up).
  static constexpr int kRemotePollLimit = 10;

  // What it shared in its fields lives in the scene's records (state/records.h): the story
  // place, the progress, the ad counters, the play gate and its own scene settings.

  // ---- component hooks
  void LoadSettings(const nlohmann::json& settings) override;
  void Awake() override;
  void Start() override;   // the start-up sequence
  void Update() override;  // the per-frame task table
  bool MayRest() const override;

  // ---- start-up, content and network
  void CheckSaveData();  // one poll of the content loader
  void GetRemoteData();  // retry the download, poll again 1 s later
  void CheckNetwork();   // CheckNetworkState 0.1 s later
  void CheckNetworkState();
  void ShowOffLinePopup();
  void ShowNetworkPopup();
  void SendFirebaseLogEvent(const std::string& name);
  void SetDebugMode();  // hidden debug reset

  // ISaveable
  std::string SaveId() const override { return kSaveId; }
  SaveMap Save() override;

  // ---- progress: resume position (preference store)
  void LoadLastPlayedData();
  void LoadLastChapterAndSection();
  void LoadLastTalk();
  void SaveLastPlayedData();
  void SaveLastChapterAndSection();
  void SaveLastTalk();
  // A resume point outside the story (content with fewer chapters or sections than the player
  // reached) is never written again by SaveLastPlayedData: it is moved to the play position and
  // stored. Returns whether it moved.
  bool ClampLastPlayed(const std::vector<Chapter>& chapters);

  // ---- progress: flags and counters
  void SetAllClearedGame();
  bool GetAllClearedGame();
  void SaveIsReviewDone();
  bool CheckIsReviewDone();
  void SetHintData(int chapter, int section, int talk);
  bool GetHintData(int chapter, int section, int talk);
  void AddHintCount();
  int GetHintCount();

  // ---- progress: grade
  void SaveGradeData();
  int LoadGradeData();
  int CheckGradeData();          // grade index for the class dialog
  int CheckGradeDataWithText();  // grade index for the category list
  // The two grade tables over points (upper bound included / lower bound included).
  static int GradeForClassDialog(int64_t points);
  static int GradeForCategoryList(int64_t points);

  // ---- talk search
  // Moves CurrentSection/CurrentTalk to the talk with that id in chapter SelectedChapter; the
  // last section holding the id wins; an unknown id changes nothing. Returns whether found.
  bool FindTalkID(int talkId);
  // A position run past its section's last talk goes to the start of the next section, of the
  // next chapter, or, after the story's last talk, back to the first chapter.
  enum class SectionEnd { Inside, NextSection, NextChapter, StoryOver };
  SectionEnd PassSectionEnd(const std::vector<Chapter>& chapters);
  static bool FindTalkID(const std::vector<Chapter>& chapters, int chapter, int talkId,
                         int32_t& section, int32_t& talk);

  // ---- ad helpers
  // Every normal (trap) rectangle hidden, each source asked for a fresh ad.
  void HideRectangle();
  void HideTrapRectangle();
  // The banner wanted again and shown.
  void ShowBanner();
  struct RectSize {
    float width = 0, height = 0;
  };
  // A UI rectangle's size in canvas units, from its layout settings.
  static RectSize GetRectSize(const Node* rect);

  // The per-frame task table, run in ascending key order; a task without a rest rule keeps
  // every frame (see Component::MayRest).
  void SetTask(const std::string& name, std::function<void()> task,
               std::function<bool()> mayRest = {});
  void ClearTasks();
  bool HasTask(const std::string& name) const { return _updateTask.count(name) > 0; }

  // For tests and the debug overlay.
  int RemotePollCount() const { return getRemoteCount; }
  int DebugCount() const { return debugCount; }

 private:
  Prefs* GetPrefs() const;
  IAdPolicy* AdPolicy() const;
  // Ad slots of the sources weighted above 0, once the content has arrived.
  void SetupAdSlots();
  void StartAnalytics();              // GameAnalytics and Firebase at start-up
  sdk::Analytics* Analytics() const;  // the run's analytics; logs when the scene has none
  StoryPlace& Place() const;
  Progress& Prog() const;
  AdCounters& Counters() const;
  PlayGate& Gate() const;
  GameSettings& Settings() const;
  std::map<std::string, std::function<void()>> _updateTask;
  std::map<std::string, std::function<bool()>> _taskMayRest;
  int getRemoteCount = 0;
  int debugCount = 0;
  bool _saveRegistered = false;
};

}  // namespace nz
