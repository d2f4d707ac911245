#pragma once
// The sound manager: a table of sounds by id, one music channel with a current music name,
// effects, pause and unpause by id, and the music and effect switches. Every request is written to
// the trace (also when the sound's file is missing).
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/component.h"

namespace nz {

class IAudio;

class SoundManager : public Component {
  NZ_COMPONENT(SoundManager)
 public:
  struct Entry {
    std::string file;  // resolved file ("" when the asset is missing)
    bool music = false;
    bool loop = false;
  };

  // Ids not in the table are looked up as "sound/se/<id>" (effects) and "sound/bgm/<name>" (music).
  void LoadSettings(const nlohmann::json& settings) override;
  void Awake() override;

  void PlaySE(const std::string& id);
  void StopSE(const std::string& id);
  // Plays music by name, looping; "stop" means silence. Sets CurrentBGM.
  void PlayBGM(const std::string& name);
  void StopAllBGM();
  void Pause(const std::string& id);
  void UnPause(const std::string& id);

  std::string CurrentBGM;
  bool IsMusicOn() const { return _musicOn; }
  bool IsSoundEffectsOn() const { return _seOn; }
  void SetMusicOn(bool on);
  void SetSoundEffectsOn(bool on);
  // The settings' music switch: held music stays paused where it stopped, a track started
  // meanwhile only becomes current, and nothing resumes it until the hold is let go, which
  // resumes the paused track or starts the current one. SetMusicOn lets go of it too.
  void HoldMusic(bool hold);
  bool MusicHeld() const { return _musicHeld; }

  // The two switches as the save file holds them.
  nlohmann::json SaveJson() const;
  void LoadJson(const nlohmann::json& j);

  // What plays (for tests): the music file playing, "" when silent.
  const std::string& PlayingMusic() const { return _playingMusic; }
  bool MusicPaused() const { return _musicPaused; }

 private:
  Entry Lookup(const std::string& id, bool music);
  IAudio* Audio() const;
  std::map<std::string, Entry> _table;
  std::map<std::string, int> _effectHandles;
  std::string _playingMusic;
  bool _musicPaused = false;
  bool _musicOn = true, _seOn = true;
  bool _musicHeld = false;
};

}  // namespace nz
