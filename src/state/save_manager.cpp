#include "state/save_manager.h"

#include <algorithm>

#include "engine/files.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/prefs.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "ui/notice.h"

namespace nz {

NZ_REGISTER_COMPONENT(SaveManager);
NZ_REGISTER_COMPONENT(SoundManagerSave);

ISaveable::~ISaveable() {
  if (_saveManager) _saveManager->Unregister(this);
}

SaveManager::~SaveManager() { DetachAll(); }

void SaveManager::DetachAll() {
  for (ISaveable* s : _saveables) s->_saveManager = nullptr;
  _saveables.clear();
}

void SaveManager::Register(ISaveable* saveable) {
  if (!saveable) return;
  if (saveable->_saveManager && saveable->_saveManager != this)
    saveable->_saveManager->Unregister(saveable);
  saveable->_saveManager = this;
  _saveables.push_back(saveable);
}

void SaveManager::Unregister(ISaveable* saveable) {
  if (!saveable) return;
  _saveables.erase(std::remove(_saveables.begin(), _saveables.end(), saveable), _saveables.end());
  if (saveable->_saveManager == this) saveable->_saveManager = nullptr;
}

std::string SaveManager::SavePath() const {
  Scene* s = GetScene();
  return (s ? s->DataDir() : std::string()) + kSaveFile;
}

std::string SaveManager::BackupPath() const {
  Scene* s = GetScene();
  return (s ? s->DataDir() : std::string()) + kBackupFile;
}

std::string SaveManager::Serialize(const SaveMap& map) {
  // Compact, in member order, strings escaped; text that is not UTF-8 is replaced rather than
  // refused, so a save always goes through.
  return map.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool SaveManager::Save() {
  Scene* scene = GetScene();
  if (!scene || scene->DataDir().empty()) {
    Log().error("### Save skipped: no data directory");
    return false;
  }
  SaveMap root = SaveMap::object();
  // A saveable may register or unregister while saving; walk a copy.
  auto list = _saveables;
  for (ISaveable* s : list) {
    if (std::find(_saveables.begin(), _saveables.end(), s) == _saveables.end()) continue;
    root[s->SaveId()] = s->Save();
  }
  std::string path = SavePath();
  std::string backup = BackupPath();
  Log().info("Save file path: {}", path);
  std::string text = Serialize(root);
  bool ok = WriteFileAtomic(path, text);
  // A full disk fails every save of the run: the log says so once, and once more when it works.
  if (!ok && !_saveFailing)
    Log().error("### Save failed: {}", path);
  else if (ok)
    scene->GetTrace().Event("save", {{"path", path}});
  bool okBackup = WriteFileAtomic(backup, Serialize(root));
  if (!okBackup && !_saveFailing)
    Log().error("### Save failed: {}", backup);
  else if (okBackup)
    scene->GetTrace().Event("save", {{"path", backup}});
  if (ok && okBackup && _saveFailing) Log().info("### Saved again: {}", path);
  _saveFailing = !(ok && okBackup);
  if (_saveFailing) TellCannotKeep();
  return ok && okBackup;
}

void SaveManager::TellCannotKeep() {
  // Not while the game is closing: there is no one left to read it.
  if (_toldCannotKeep || IsDuplicate() || _leaving) return;
  _toldCannotKeep = true;
  ShowScreenNotice(*this, kCannotKeepNotice, kCannotKeepSeconds, "SaveNotice");
}

namespace {
// The file's root when it is a readable JSON object.
std::optional<nlohmann::json> ReadSaveFile(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  ReadFailure why = ReadFailure::None;
  auto text = ReadFile(path, kMaxSaveFileBytes, &why);
  if (!text) {
    // A save file is a few kilobytes: one far larger is damaged, and reading it whole would
    // cost the game its memory.
    if (why == ReadFailure::TooLarge) {
      Log().warn("### Save file damaged: {} is larger than {} bytes", path, kMaxSaveFileBytes);
    } else {
      Log().warn("### Save file unreadable: {}", path);
    }
    return std::nullopt;
  }
  auto root = SaveManager::ParseSaveText(*text);
  if (!root) Log().warn("### Save file damaged: {}", path);
  return root;
}
}  // namespace

std::optional<nlohmann::json> SaveManager::ParseSaveText(const std::string& text) {
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return std::nullopt;
  return root;
}

std::optional<nlohmann::json> SaveManager::LoadSave(const ISaveable& saveable) {
  return LoadSave(saveable.SaveId());
}

std::optional<nlohmann::json> SaveManager::LoadSave(const std::string& key) {
  if (!_root) {
    Scene* scene = GetScene();
    if (!scene || scene->DataDir().empty()) return std::nullopt;
    _root = ReadSaveFile(SavePath());
    if (!_root) {
      // A crash can only have left the old or the new file, but a file damaged on disk or
      // removed by hand still has its copy.
      _root = ReadSaveFile(BackupPath());
      if (_root) Log().warn("### Save file read from the backup: {}", BackupPath());
    }
    if (!_root) return std::nullopt;
    Log().info("Save data: {}", _root->dump());
  }
  if (!_root->contains(key)) return std::nullopt;
  return (*_root)[key];
}

void SaveManager::Awake() { CheckInstance(); }

void SaveManager::Start() {
  Log().info("Save file path: {}", SavePath());
  Log().info("Save Backup file path: {}", BackupPath());
  if (IsDuplicate()) return;
  if (Prefs* prefs = GetScene() ? GetScene()->GetPrefs() : nullptr) {
    // The store's own failures (every progress key lives there) are told as the save file's are.
    prefs->SetFailureObserver([this] { TellCannotKeep(); });
    if (prefs->CannotKeep()) TellCannotKeep();
  }
}

void SaveManager::OnApplicationPause(bool paused) {
  if (IsDuplicate()) return;
  if (paused) Save();
}

void SaveManager::OnApplicationQuit() {
  if (IsDuplicate()) return;
  _leaving = true;
  Save();
  _quitSaved = true;
}

void SaveManager::OnDestroy() {
  // Quitting has already written the file; a manager removed without a quit writes it here.
  _leaving = true;
  if (!IsDuplicate() && !_quitSaved) Save();
  if (!IsDuplicate())
    if (Prefs* prefs = GetScene() ? GetScene()->GetPrefs() : nullptr)
      prefs->SetFailureObserver(nullptr);
  DetachAll();
}

// ---- the sound manager's switches

SoundManager* SoundManagerSave::Sound() const {
  if (Node* n = GetNode())
    if (auto* s = n->GetComponent<SoundManager>()) return s;
  Scene* scene = GetScene();
  return scene ? scene->FindComponent<SoundManager>() : nullptr;
}

void SoundManagerSave::Awake() {
  SoundManager* sound = Sound();
  SaveManager* saves = SaveManager::Instance();
  if (!sound || !saves) {
    Log().error("### SoundManagerSave: no {} in the scene", sound ? "SaveManager" : "SoundManager");
    return;
  }
  // Missing file, missing member or a damaged file: both switches on.
  auto member = saves->LoadSave(*this);
  sound->LoadJson(member ? *member : nlohmann::json());
  saves->Register(this);
}

void SoundManagerSave::OnDestroy() {
  if (SaveManager* saves = SaveManager::HeldInstance()) saves->Unregister(this);
}

SaveMap SoundManagerSave::Save() {
  SaveMap m = SaveMap::object();
  SoundManager* sound = Sound();
  m["is_music_on"] = sound ? sound->IsMusicOn() : true;
  m["is_sound_effects_on"] = sound ? sound->IsSoundEffectsOn() : true;
  return m;
}

}  // namespace nz
