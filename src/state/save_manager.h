#pragma once
// The save file: one JSON object in the data directory with a member per registered saveable,
// written to "/save.json" and, with the same text, to "/save_backup.json" whenever the app goes
// to the background or quits. Both writes are atomic, so a crash leaves a whole file behind. When
// "/save.json" is missing or cannot be read the backup is read instead.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "ui/singleton.h"

namespace nz {

class SaveManager;
class SoundManager;

// What a saveable hands the save file: a map kept in the order its members were added.
using SaveMap = nlohmann::ordered_json;

// Something whose state goes into the save file under its SaveId.
class ISaveable {
 public:
  virtual ~ISaveable();
  virtual std::string SaveId() const = 0;
  // The member written under SaveId (an object: booleans, integers, strings, lists, maps).
  virtual SaveMap Save() = 0;

 private:
  friend class SaveManager;
  // The manager that holds this saveable, so neither side is left pointing at a freed one.
  SaveManager* _saveManager = nullptr;
};

class SaveManager : public SingletonComponent<SaveManager> {
  NZ_COMPONENT(SaveManager)
 public:
  static constexpr const char* kSaveFile = "/save.json";
  static constexpr const char* kBackupFile = "/save_backup.json";

  ~SaveManager() override;

  // Appends to the list; a saveable registered twice is written twice (the later one wins).
  void Register(ISaveable* saveable);
  // Drops every registration of the saveable (its owner is going away).
  void Unregister(ISaveable* saveable);
  const std::vector<ISaveable*>& Saveables() const { return _saveables; }

  // Writes both files from the registered saveables, in registration order. False when a
  // file could not be written (logged the first time of a run of failures, and again once it
  // works).
  bool Save();
  // When progress cannot be kept (the save file or the preference store cannot be written: a
  // full disk, a read-only store) the player is told once a run, over the game.
  static constexpr const char* kCannotKeepNotice =
      "進行状況を保存できません。端末の空き容量を確認してください";
  static constexpr float kCannotKeepSeconds = 4.0f;
  bool ToldCannotKeep() const { return _toldCannotKeep; }
  // The member of the save file for that saveable or key; nothing when the file (and its backup)
  // is missing or unreadable, or has no such member. The parsed file is kept after the first
  // successful read; until then each call reads the files again.
  std::optional<nlohmann::json> LoadSave(const ISaveable& saveable);
  std::optional<nlohmann::json> LoadSave(const std::string& key);

  std::string SavePath() const;
  std::string BackupPath() const;

  // The root of a save file's text when it is a JSON object; nothing otherwise.
  static std::optional<nlohmann::json> ParseSaveText(const std::string& text);
  // The save file's text for a map: no whitespace, members in order, strings JSON-escaped.
  static std::string Serialize(const SaveMap& map);

  void Awake() override;
  void Start() override;
  void OnApplicationPause(bool paused) override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  void DetachAll();
  void TellCannotKeep();
  std::vector<ISaveable*> _saveables;
  bool _saveFailing = false, _toldCannotKeep = false, _leaving = false;
  std::optional<nlohmann::json> _root;
  bool _quitSaved = false;
};

// Sits beside the engine's SoundManager: on creation it takes the music and effect switches from
// the save file ("sound_manager") and registers them to be saved.
class SoundManagerSave : public Component, public ISaveable {
  NZ_COMPONENT(SoundManagerSave)
 public:
  static constexpr const char* kSaveId = "sound_manager";
  void Awake() override;
  void OnDestroy() override;
  std::string SaveId() const override { return kSaveId; }
  SaveMap Save() override;

 private:
  SoundManager* Sound() const;
};

}  // namespace nz
