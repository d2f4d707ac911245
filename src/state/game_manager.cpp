/*
 * Boots the game, drives its per-frame tasks and carries progress between the scene's shared
 * records and the preference store. Start sets up the screen managers and fills the task table,
 * then CheckSaveData polls for the content, booking itself again until it can set up the ad slots
 * and open the gate. Update walks the task table each frame, and MayRest tells from the same table
 * whether frames may stop. The resume position exists twice in the StoryPlace record, as the
 * position being played and as the LastPlayed fields that mirror the store; the load, save and
 * clamp operations copy between the two. Without a preference store, reads give 0 or false and
 * writes are dropped.
 */
#include "state/game_manager.h"

#include <array>
#include <charconv>
#include <exception>

#include "content/remote_data_manager.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/platform.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "sdk/analytics.h"
#include "state/pref_keys.h"
#include "ui/dialog.h"
#include "ui/layer.h"
#include "ui/model_manager.h"

namespace nz {

NZ_REGISTER_COMPONENT(GameManager);

namespace {

// A list of strings; an entry may also be {"sprite": path}, the form picture lists take in the
// scene files so the asset tools see every picture the game names.
std::vector<std::string> StringList(const nlohmann::json& s, const char* key) {
  // Entries of any other form are skipped silently, so later ones move up: ["a", 5, "b"] gives two
  // strings, with "b" at index 1. Lists that are matched by index need every entry readable.
  std::vector<std::string> out;
  if (!s.contains(key) || !s[key].is_array()) return out;
  for (const auto& v : s[key]) {
    if (v.is_string())
      out.push_back(v.get<std::string>());
    else if (v.is_object() && v.contains("sprite") && v["sprite"].is_string())
      out.push_back(v["sprite"].get<std::string>());
  }
  return out;
}

// A missing key or a value that is not a boolean leaves the field as it was, so the record's own
// initial value acts as the default.
void ReadBool(const nlohmann::json& s, const char* key, bool& field) {
  if (s.contains(key) && s[key].is_boolean()) field = s[key].get<bool>();
}

// Upper bounds of grades 1..11 (grade 12 starts at the last one).
constexpr std::array<int64_t, 12> kGradeBounds = {200,  700,  1300,  2000,  3000,  4100,
                                                  5500, 7500, 11500, 18500, 27500, 42500};

}  // namespace

void GameManager::LoadSettings(const nlohmann::json& s) {
  ReadBool(s, "isAdmobDebugMode", Settings().isAdmobDebugMode);
  ReadBool(s, "isPlaying", Gate().isPlaying);
  ReadBool(s, "OnMaxDebugMode", Settings().OnMaxDebugMode);
  ReadBool(s, "isDebugMode", Settings().isDebugMode);
  // The setting holds a resource path, while the record receives the text behind it. If loading
  // fails, the record keeps its earlier text.
  if (s.contains("QandAData") && s["QandAData"].is_string()) {
    std::string path = s["QandAData"].get<std::string>();
    Scene* scene = GetScene();
    auto text = scene ? scene->GetResources().LoadText(path) : std::nullopt;
    if (text)
      Settings().QandAData = *text;
    else
      Log().warn("### GameManager: questionnaire \"{}\" not found", path);
  }
  // A key that is present replaces the whole list, even with an empty one when its value is not an
  // array; only an absent key keeps the list already in the record.
  if (s.contains("GradeImageList")) Settings().GradeImageList = StringList(s, "GradeImageList");
  if (s.contains("GradeNameList")) Settings().GradeNameList = StringList(s, "GradeNameList");
}

void GameManager::Awake() { CheckInstance(); }

// These accessors are const but return mutable references: the records live outside this object,
// so a const method can still change shared state through them.
StoryPlace& GameManager::Place() const { return Record<StoryPlace>(*this); }
Progress& GameManager::Prog() const { return Record<Progress>(*this); }
AdCounters& GameManager::Counters() const { return Record<AdCounters>(*this); }
PlayGate& GameManager::Gate() const { return Record<PlayGate>(*this); }
GameSettings& GameManager::Settings() const { return Record<GameSettings>(*this); }

void GameManager::SetTask(const std::string& name, std::function<void()> task,
                          std::function<bool()> mayRest) {
  _updateTask[name] = std::move(task);
  // Setting a task again without a rest rule must also drop the old rule, otherwise the new task
  // would inherit permission to rest from the one it replaced.
  if (mayRest)
    _taskMayRest[name] = std::move(mayRest);
  else
    _taskMayRest.erase(name);
}

// Not to be called from inside a task: Update is iterating over this map at that moment, and
// clearing it would destroy the running function along with the loop's position.
void GameManager::ClearTasks() {
  _updateTask.clear();
  _taskMayRest.clear();
}

Prefs* GameManager::GetPrefs() const {
  Scene* s = GetScene();
  Prefs* p = s ? s->GetPrefs() : nullptr;
  if (!p) Log().error("### GameManager: no preference store");
  return p;
}

// ---------------------------------------------------------------- start-up

void GameManager::Start() {
  // A duplicate must stop before the lines below, because they reset records shared with the real
  // manager.
  if (IsDuplicate()) return;
  Gate().LoadDone = false;
  // Only the counters in the records are zeroed. The lifetime hint total that GetHintCount reads
  // from the preference store is a separate number and survives.
  Counters().TrapCount = Prog().HintCount = Counters().RewardCount = Counters().InterstitialCount =
      0;
  Prog().IsBGM = true;

  // The screen framework, in this order: screens are created by LayerManager and may already
  // look things up in the dialogs, so UIManager comes first.
  ModelManager* model = ModelManager::Instance();
  if (model) model->Initialize();
  if (UIManager* ui = UIManager::Instance()) ui->Initialize();
  if (LayerManager* layers = LayerManager::Instance()) layers->Initialize();
  Scene* scene = GetScene();
  auto* particles = scene ? scene->FindComponent<IGameTaskManager>() : nullptr;
  if (particles)
    particles->Initialize();
  else
    Log().warn("### GameManager: no ParticleManager; its clean-up task is not registered");

  // The task looks the manager up on every run instead of capturing the pointer, so it does
  // nothing when no instance is held.
  if (model)
    _updateTask["ModelManager"] = [] {
      if (ModelManager* m = ModelManager::HeldInstance()) m->UpdateTask();
    };
  // The flick follows a touch, and a touch held keeps every frame by itself.
  if (model) _taskMayRest["ModelManager"] = [] { return true; };
  if (particles) {
    // Both particle lambdas capture the raw pointer found above, so that component has to live as
    // long as its entries stay in the table.
    _updateTask["ParticleManager"] = [particles] { particles->UpdateTask(); };
    _taskMayRest["ParticleManager"] = [particles] { return particles->TaskMayRest(); };
  }

  if (SaveManager* saves = SaveManager::Instance()) saves->Register(this);

  if (sdk::Analytics* analytics = Analytics()) analytics->StartProgression();

  // The first poll. When the content has not arrived yet, the rest happens on a timer after Start
  // has returned, so nothing below may rely on the content or on LoadDone.
  CheckSaveData();

  if (auto* loader = scene ? scene->FindComponent<IHouseAdLoader>() : nullptr)
    loader->LoadQZAD();
  else
    Log().info("### GameManager: no house ad in this build");

  if (Settings().OnMaxDebugMode) Log().info("MAX === Show Mediation Debugger");

  // Portrait at 60 frames per second: ModelManager.Initialize has set both; the desktop window
  // is portrait by construction.

  StartAnalytics();
}

void GameManager::StartAnalytics() {
  sdk::Analytics* analytics = Analytics();
  if (!analytics) return;
  analytics->SetCollectionEnabled(true);
  analytics->CheckAndFixDependencies([](sdk::DependencyStatus status) {
    // Looked up rather than captured, so an answer that comes when no manager is held is dropped.
    GameManager* gm = GameManager::HeldInstance();
    if (!gm) return;
    if (status == sdk::DependencyStatus::Available) {
      gm->SendFirebaseLogEvent(sdk::Analytics::kEventAppOpen);
      gm->SendFirebaseLogEvent("Top");
      Log().info("### Firebase Analytics Log Event : Top ###");
    } else {
      Log().error("Could not resolve all Firebase dependencies: {}", static_cast<int>(status));
    }
  });
  // The fix is started as well, whatever the check says; collection is already on.
  analytics->FixDependencies([] {});
  SendFirebaseLogEvent(sdk::Analytics::kEventAppOpen);
  SendFirebaseLogEvent("Top");
  Log().info("### Firebase Analytics Log Event : Top ###");
}

void GameManager::SendFirebaseLogEvent(const std::string& name) {
  if (sdk::Analytics* a = Analytics()) a->LogEvent(name);
}

sdk::Analytics* GameManager::Analytics() const {
  sdk::Analytics* a = sdk::Analytics::Current();
  // The scene owes the game its analytics manager: say so as for any missing manager.
  if (!a) Log().error("{}", SingletonMissingMessage("AnalyticsManager"));
  return a;
}

void GameManager::Update() {
  if (IsDuplicate() || _updateTask.empty()) return;
  // std::map gives ascending name order, so "ModelManager" runs before "ParticleManager". Since a
  // failure ends the loop, a task that throws every frame also keeps the tasks sorted after it
  // from running.
  for (auto& [name, task] : _updateTask) {
    try {
      if (task) task();
    } catch (const std::exception& e) {
      // The rest of this frame's tasks wait for the next frame.
      Log().error("### GameManager: task \"{}\" failed: {}", name, e.what());
      break;
    }
  }
}

bool GameManager::MayRest() const {
  if (IsDuplicate()) return true;
  // One task with no rule, or with a rule that answers false, is enough to keep the frames coming.
  // Empty functions are skipped just as Update skips them, and an empty table may rest.
  for (const auto& [name, task] : _updateTask) {
    if (!task) continue;
    auto it = _taskMayRest.find(name);
    if (it == _taskMayRest.end() || !it->second || !it->second()) return false;
  }
  return true;
}

// ---------------------------------------------------------------- content and network

void GameManager::CheckSaveData() {
  if (!RemoteDataManager::IsDone()) {
    // Counted from 0, polls 1 to 10 each book the next one a second later; the eleventh
    // unsuccessful poll, about ten seconds after the first, brings the offline notice instead.
    ++getRemoteCount;
    if (getRemoteCount <= kRemotePollLimit) {
      NZ_INVOKE(CheckSaveData, 1.0f);
    } else {
      // Back to 0 so that a retry gets a full series of polls again. No further poll is booked
      // here: polling resumes only when GetRemoteData or CheckSaveData is called.
      getRemoteCount = 0;
      NZ_INVOKE(ShowOffLinePopup, 0.001f);
    }
    return;
  }
  // The slots come before LoadDone, so code that waits for the flag finds the ad set-up already
  // requested.
  SetupAdSlots();
  Log().info("セーブデータを読み込み");
  Gate().LoadDone = true;
}

void GameManager::SetupAdSlots() {
  const Status& st = RemoteDataManager::GetStatus();
  // The remote status can only switch the debug mode on; any other value keeps the scene setting.
  // It is applied before SetupSources so the flag is settled by then.
  if (st.AdmobTestAdOn == 1) Settings().isAdmobDebugMode = true;
  if (IAdPolicy* ads = AdPolicy()) ads->SetupSources();
}

IAdPolicy* GameManager::AdPolicy() const {
  Scene* scene = GetScene();
  return scene ? scene->FindComponent<IAdPolicy>() : nullptr;
}

void GameManager::HideRectangle() {
  if (IAdPolicy* ads = AdPolicy()) ads->HideRectangle();
}

void GameManager::HideTrapRectangle() {
  if (IAdPolicy* ads = AdPolicy()) ads->HideTrapRectangle();
}

void GameManager::ShowBanner() {
  if (IAdPolicy* ads = AdPolicy()) ads->ShowBanner();
}

GameManager::RectSize GameManager::GetRectSize(const Node* rect) {
  if (!rect) return {};
  const Node* parent = rect->Parent();
  if (!parent) {
    Vec2 s = rect->Size();
    return {s.x, s.y};
  }
  if (parent->anchorMin() == parent->anchorMax()) {
    // A parent of fixed size: its own size delta is the answer.
    Vec2 s = parent->sizeDelta();
    return {s.x, s.y};
  }
  // For a stretched parent the size is resolved upwards first, then this rectangle takes its
  // anchored share plus its size delta. With a parent width of 750, anchors from 0 to 1 and a
  // delta of -40, the width is 750 * 1 - 40 = 710.
  RectSize p = GetRectSize(parent);
  Vec2 amin = rect->anchorMin(), amax = rect->anchorMax(), sd = rect->sizeDelta();
  return {p.width * (amax.x - amin.x) + sd.x, p.height * (amax.y - amin.y) + sd.y};
}

void GameManager::GetRemoteData() {
  if (RemoteDataManager* r = RemoteDataManager::Instance()) r->RetryDownload();
  // The download gets a second before it is checked. The poll is booked even when there is no
  // RemoteDataManager instance, so the wait still ends in either the content or the offline
  // notice.
  NZ_INVOKE(CheckSaveData, 1.0f);
}

void GameManager::CheckNetwork() { NZ_INVOKE(CheckNetworkState, 0.1f); }

void GameManager::CheckNetworkState() {
  Scene* s = GetScene();
  IServices* platform = s ? s->Platform() : nullptr;
  // With no platform to ask, the device counts as connected and no notice appears.
  if (!platform || platform->IsNetworkReachable()) {
    Log().info("ネットワークに接続されているよ!");
  } else {
    Log().info("ネットワークに未接続だっ! 通信環境をチェック!");
    ShowNetworkPopup();
  }
}

void GameManager::ShowOffLinePopup() {
  UIManager* ui = UIManager::Instance();
  if (!ui) return;
  ui->DialogDispTime = 0.1f;
  ui->ShowNoAniDialog("OffLineDialog");
}

void GameManager::ShowNetworkPopup() {
  UIManager* ui = UIManager::Instance();
  if (!ui) return;
  ui->DialogDispTime = 0.01f;
  ui->ShowNoAniDialog("NetworkDialog");
}

void GameManager::SetDebugMode() {
  ++debugCount;
  Log().info("Debug Count = {}", debugCount);
  // Thirty calls only count; the 31st resets the counter and carries on.
  if (debugCount <= 30) return;
  debugCount = 0;
  const auto& chapters = RemoteDataManager::GetRemoteData().Data;
  for (size_t i = 0; i < chapters.size(); ++i) {
    // No chapter keeps a level record in this game: the reset names each and clears nothing.
    Log().info("Stage Num {}", i + 1);
  }
  if (Scene* s = GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->PlaySE("kettei");
}

// A snapshot of the records, not of the preference store: hint_count here is the run's counter
// that Start zeroes, not the total from GetHintCount.
SaveMap GameManager::Save() {
  SaveMap m = SaveMap::object();
  m["is_bgm"] = Prog().IsBGM;
  m["level_save_data"] = SaveMap::array();
  m["is_review_done"] = Prog().IsReviewDone;
  m["is_first_open"] = Prog().IsFirstOpen;
  m["is_tutorial_played"] = Prog().IsTutorialPlayed;
  m["review_count"] = Prog().ReviewCount;
  m["hint_count"] = Prog().HintCount;
  return m;
}

// ---------------------------------------------------------------- resume position

void GameManager::LoadLastPlayedData() {
  LoadLastChapterAndSection();
  LoadLastTalk();
  // The stored position is taken over without a check against the content; ClampLastPlayed is the
  // place where the two are compared.
  Place().SelectedChapter = Place().LastPlayedChapter;
  Place().CurrentSection = Place().LastPlayedSection;
  // The line the player left. A store from before lines were kept holds 0: the section's start.
  Place().CurrentTalk = Place().LastPlayedTalk;
}

void GameManager::LoadLastChapterAndSection() {
  Prefs* p = GetPrefs();
  std::string value = p ? p->GetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION) : "";
  if (!value.empty() &&
      pref_key::ParseChapterAndSection(value, Place().LastPlayedChapter, Place().LastPlayedSection))
    return;
  if (!value.empty())
    Log().warn("### Resume point \"{}\" unreadable; starting from the beginning", value);
  // Reached for a missing as well as an unreadable value. "0_0" is stored at once, so the next
  // load finds readable text.
  Place().LastPlayedChapter = 0;
  Place().LastPlayedSection = 0;
  SaveLastChapterAndSection();
}

void GameManager::LoadLastTalk() {
  Prefs* p = GetPrefs();
  int64_t v = p ? p->GetInt(pref_key::LAST_PLAYED_TALK) : 0;
  // A damaged value starts the section from its first line.
  Place().LastPlayedTalk = v < 0 || v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

void GameManager::SaveLastPlayedData() {
  // Only the chapter is compared: within the furthest chapter the resume point follows play,
  // also back to an earlier section; its line always belongs to its section.
  if (Place().SelectedChapter >= Place().LastPlayedChapter) {
    // With the resume point at 3_5, playing 2_8 stores nothing, 3_1 replaces it and 4_0 moves it
    // on.
    Place().LastPlayedChapter = Place().SelectedChapter;
    Place().LastPlayedSection = Place().CurrentSection;
    Place().LastPlayedTalk = Place().CurrentTalk;
    SaveLastChapterAndSection();
    SaveLastTalk();
  }
}

void GameManager::SaveLastChapterAndSection() {
  if (Prefs* p = GetPrefs())
    p->SetString(pref_key::LAST_PLAYED_CHAPTER_AND_SECTION,
                 std::to_string(Place().LastPlayedChapter) + "_" +
                     std::to_string(Place().LastPlayedSection));
}

void GameManager::SaveLastTalk() {
  if (Prefs* p = GetPrefs()) p->SetInt(pref_key::LAST_PLAYED_TALK, Place().LastPlayedTalk);
}

bool GameManager::ClampLastPlayed(const std::vector<Chapter>& chapters) {
  const int chapters_ = ChapterCount(chapters);
  // No chapters means there is nothing to judge by; without this return every resume point would
  // count as outside and be overwritten.
  if (chapters_ == 0) return false;
  // The order matters: the sections are counted only after the chapter index has proved to be in
  // range.
  const bool outside =
      Place().LastPlayedChapter < 0 || Place().LastPlayedChapter >= chapters_ ||
      Place().LastPlayedSection < 0 ||
      Place().LastPlayedSection >= SectionCount(chapters, Place().LastPlayedChapter);
  if (!outside) return false;
  Log().warn("### Resume point {}_{} is outside the story; now {}_{}", Place().LastPlayedChapter,
             Place().LastPlayedSection, Place().SelectedChapter, Place().CurrentSection);
  // The play position is copied unchecked, so the caller has to bring it inside the story first.
  // Straight after LoadLastPlayedData both positions are equal, and the copy would change nothing.
  Place().LastPlayedChapter = Place().SelectedChapter;
  Place().LastPlayedSection = Place().CurrentSection;
  Place().LastPlayedTalk = Place().CurrentTalk;
  SaveLastChapterAndSection();
  SaveLastTalk();
  return true;
}

// ---------------------------------------------------------------- flags and counters

void GameManager::SetAllClearedGame() {
  if (Prefs* p = GetPrefs()) p->SetInt(pref_key::ALL_CLEARED, 1);
  Log().info("SetData all_cleared");
}

bool GameManager::GetAllClearedGame() {
  Prefs* p = GetPrefs();
  int64_t v = p ? p->GetInt(pref_key::ALL_CLEARED) : 0;
  Log().info("GetData {} = {}", pref_key::ALL_CLEARED, v);
  return v == 1;
}

void GameManager::SaveIsReviewDone() {
  if (Prefs* p = GetPrefs()) p->SetInt(pref_key::IS_REVIEW_DONE, 1);
}

bool GameManager::CheckIsReviewDone() {
  Prefs* p = GetPrefs();
  return p && p->GetInt(pref_key::IS_REVIEW_DONE) == 1;
}

void GameManager::SetHintData(int chapter, int section, int talk) {
  // Each talk has a key of its own: chapter 2, section 0, talk 14 is kept under
  // "opened_hint_data2_0_14".
  if (Prefs* p = GetPrefs()) p->SetInt(pref_key::OpenedHint(chapter, section, talk), 1);
}

bool GameManager::GetHintData(int chapter, int section, int talk) {
  Prefs* p = GetPrefs();
  return p && p->GetInt(pref_key::OpenedHint(chapter, section, talk)) == 1;
}

void GameManager::AddHintCount() {
  // Independent of SetHintData: this does not look at which hint was opened, so calling it twice
  // for one hint counts two.
  if (Prefs* p = GetPrefs()) p->SetInt(pref_key::HINT_COUNT, GetHintCount() + 1);
}

int GameManager::GetHintCount() {
  Prefs* p = GetPrefs();
  return p ? static_cast<int>(p->GetInt(pref_key::HINT_COUNT)) : 0;
}

// ---------------------------------------------------------------- grade

void GameManager::SaveGradeData() {
  // Widened to 64 bits before the addition, so adding 100 cannot overflow an int.
  if (Prefs* p = GetPrefs()) p->SetInt(pref_key::GRADE_DATA, int64_t{LoadGradeData()} + 100);
}

int GameManager::LoadGradeData() {
  Prefs* p = GetPrefs();
  return p ? static_cast<int>(p->GetInt(pref_key::GRADE_DATA)) : 0;
}

int GameManager::CheckGradeData() { return GradeForClassDialog(LoadGradeData()); }

int GameManager::CheckGradeDataWithText() { return GradeForCategoryList(LoadGradeData()); }

// Upper bounds belong to the lower grade: 200 points give 0, 201 and 700 give 1, 42500 gives 11,
// and 42501 falls back to 0. GradeForCategoryList differs exactly on the bounds and above the last
// one, so the two cannot be merged.
int GameManager::GradeForClassDialog(int64_t p) {
  if (p <= kGradeBounds[0]) return 0;
  for (size_t g = 1; g < kGradeBounds.size(); ++g)
    if (p <= kGradeBounds[g]) return static_cast<int>(g);
  return 0;  // the class dialog has no picture above the last grade
}

// Here a bound already opens the next grade: 199 points give 0, 200 gives 1, 700 gives 2, and
// 42500 or more gives 12. Lists indexed with the result therefore need 13 entries.
int GameManager::GradeForCategoryList(int64_t p) {
  for (size_t g = 0; g < kGradeBounds.size(); ++g)
    if (p < kGradeBounds[g]) return static_cast<int>(g);
  return static_cast<int>(kGradeBounds.size());
}

// ---------------------------------------------------------------- talk search

bool GameManager::FindTalkID(const std::vector<Chapter>& chapters, int chapter, int talkId,
                             int32_t& section, int32_t& talk) {
  const Chapter* c = ChapterAt(chapters, chapter);
  if (!c) return false;
  bool found = false;
  // The outputs are written only on a match, and the break leaves just the inner loop. An id at
  // talk 3 of section 0 and at talks 1 and 4 of section 2 ends as section 2, talk 1.
  for (size_t si = 0; si < c->Sections.size(); ++si) {
    const auto& talks = c->Sections[si].Talks;
    for (size_t ti = 0; ti < talks.size(); ++ti) {
      if (talks[ti].TalkId == talkId) {
        section = static_cast<int32_t>(si);
        talk = static_cast<int32_t>(ti);
        found = true;
        break;  // the first in a section; a later section still wins
      }
    }
  }
  return found;
}

bool GameManager::FindTalkID(int talkId) {
  return FindTalkID(RemoteDataManager::GetData(), Place().SelectedChapter, talkId,
                    Place().CurrentSection, Place().CurrentTalk);
}

GameManager::SectionEnd GameManager::PassSectionEnd(const std::vector<Chapter>& chapters) {
  // CurrentTalk is a 0-based index, so in a section of 12 talks 11 is still inside and 12 has run
  // past the end.
  if (Place().CurrentTalk < TalkCount(chapters, Place().SelectedChapter, Place().CurrentSection))
    return SectionEnd::Inside;
  Place().CurrentTalk = 0;
  if (Place().CurrentSection + 1 < SectionCount(chapters, Place().SelectedChapter)) {
    // One call moves one step only. If the new section has no talks, the position is again past
    // its end, and another call is needed to move on.
    Place().CurrentSection += 1;
    return SectionEnd::NextSection;
  }
  Place().CurrentSection = 0;
  if (Place().SelectedChapter + 1 < ChapterCount(chapters)) {
    Place().SelectedChapter += 1;
    return SectionEnd::NextChapter;
  }
  // The position wraps to the very start, so StoryOver is the caller's only sign of the ending. A
  // SaveLastPlayedData after this leaves a resume point in a later chapter untouched, since
  // chapter 0 lies before it.
  Place().SelectedChapter = 0;
  return SectionEnd::StoryOver;
}

}  // namespace nz
