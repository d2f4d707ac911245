/*
 * Turns sound requests by id into calls on the scene's audio backend. Play requests resolve the id
 * through a table that settings fill and lookups extend, then hand the file to the backend. Music
 * state is kept in the current name, the playing track and the paused, held and on flags, which
 * are updated even when there is no backend. Requests are traced before the switches are checked,
 * so a muted run still records what was asked for.
 */
#include "engine/sound.h"

#include "engine/log.h"
#include "engine/platform.h"
#include "engine/scene.h"

namespace nz {

NZ_REGISTER_COMPONENT(SoundManager);

// settings: {"sounds": {"kettei": {"file": "sound/se/kettei"}, "top": {"file": "sound/bgm/top",
//            "music": true}}}
void SoundManager::LoadSettings(const nlohmann::json& settings) {
  if (!settings.contains("sounds") || !settings["sounds"].is_object()) return;
  for (auto& [id, e] : settings["sounds"].items()) {
    if (!e.is_object()) continue;
    Entry entry;
    entry.music = e.value("music", false);
    // Music loops unless the entry says otherwise; an effect plays once unless "loop" is true.
    entry.loop = e.value("loop", entry.music);
    std::string path = e.value("file", std::string());
    if (Scene* s = GetScene()) entry.file = s->GetResources().SoundFile(path);
    _table[id] = entry;
  }
}

void SoundManager::Awake() {}

IAudio* SoundManager::Audio() const {
  Scene* s = GetScene();
  return s ? s->Audio() : nullptr;
}

SoundManager::Entry SoundManager::Lookup(const std::string& id, bool music) {
  auto it = _table.find(id);
  if (it != _table.end()) return it->second;
  Entry e;
  e.music = music;
  e.loop = music;
  if (Scene* s = GetScene())
    e.file = s->GetResources().SoundFile((music ? "sound/bgm/" : "sound/se/") + id);
  if (e.file.empty()) Log().warn("sound not found: \"{}\"", id);
  // Misses are stored too, so an id without a file is resolved and warned about once, and later
  // calls return the empty entry from the table.
  _table[id] = e;
  return e;
}

void SoundManager::PlaySE(const std::string& id) {
  Scene* s = GetScene();
  if (s) s->GetTrace().Event("se", {{"id", id}});
  if (!_seOn) return;
  Entry e = Lookup(id, false);
  if (IAudio* a = Audio(); a && !e.file.empty()) {
    int handle = a->PlayEffect(e.file, e.loop);
    // One handle is kept per id, the latest. A negative handle drops the old one, so StopSE finds
    // nothing to stop.
    if (handle >= 0)
      _effectHandles[id] = handle;
    else
      _effectHandles.erase(id);
  }
}

void SoundManager::StopSE(const std::string& id) {
  Scene* s = GetScene();
  if (s) s->GetTrace().Event("se_stop", {{"id", id}});
  auto it = _effectHandles.find(id);
  if (it == _effectHandles.end()) return;
  if (IAudio* a = Audio()) a->StopEffect(it->second);
  _effectHandles.erase(it);
}

void SoundManager::PlayBGM(const std::string& name) {
  Scene* s = GetScene();
  if (s) s->GetTrace().Event("bgm", {{"name", name}});
  // Set before the switches are checked, so a track asked for during a hold is the one
  // HoldMusic(false) starts.
  CurrentBGM = name;
  IAudio* a = Audio();
  if (name == "stop" || name.empty()) {
    if (a) a->StopMusic();
    _playingMusic.clear();
    _musicPaused = false;
    return;
  }
  Entry e = Lookup(name, true);
  if (_musicHeld) {
    // The player switched music off: the new track waits, and the paused one is given up.
    if (a && !_playingMusic.empty()) a->StopMusic();
    _playingMusic.clear();
    _musicPaused = false;
    return;
  }
  if (!_musicOn) return;
  if (a) a->PlayMusic(e.file, true);
  // The name stands in for a missing file, so the track still counts as playing when HoldMusic
  // tests for an empty string.
  _playingMusic = e.file.empty() ? name : e.file;
  _musicPaused = false;
}

void SoundManager::StopAllBGM() {
  Scene* s = GetScene();
  if (s) s->GetTrace().Event("bgm_stop");
  if (IAudio* a = Audio()) a->StopMusic();
  _playingMusic.clear();
  _musicPaused = false;
}

void SoundManager::Pause(const std::string& id) {
  Scene* s = GetScene();
  if (s) s->GetTrace().Event("bgm_pause", {{"name", id}});
  if (id == CurrentBGM) {
    if (IAudio* a = Audio()) a->PauseMusic();
    _musicPaused = true;
  }
}

void SoundManager::UnPause(const std::string& id) {
  Scene* s = GetScene();
  if (s) s->GetTrace().Event("bgm_resume", {{"name", id}});
  if (id == CurrentBGM && !_musicHeld) {
    if (IAudio* a = Audio()) a->ResumeMusic();
    _musicPaused = false;
  }
}

void SoundManager::HoldMusic(bool hold) {
  if (_musicHeld == hold) return;
  // Must change before the calls below: UnPause and PlayBGM both refuse to sound while the hold is
  // set.
  _musicHeld = hold;
  if (hold) {
    if (!_playingMusic.empty() && !_musicPaused) Pause(CurrentBGM);
    return;
  }
  if (!_playingMusic.empty() && _musicPaused)
    UnPause(CurrentBGM);
  else if (_playingMusic.empty() && !CurrentBGM.empty() && CurrentBGM != "stop")
    PlayBGM(CurrentBGM);
}

// Switching on starts nothing by itself; the next PlayBGM does.
void SoundManager::SetMusicOn(bool on) {
  _musicHeld = false;
  _musicOn = on;
  if (!on) {
    if (IAudio* a = Audio()) a->StopMusic();
    _playingMusic.clear();
  }
}

void SoundManager::SetSoundEffectsOn(bool on) { _seOn = on; }

nlohmann::json SoundManager::SaveJson() const {
  nlohmann::json j = nlohmann::json::object();
  j["is_music_on"] = _musicOn;
  j["is_sound_effects_on"] = _seOn;
  return j;
}

void SoundManager::LoadJson(const nlohmann::json& j) {
  // Both switches default to on, so a missing or non-boolean value leaves its switch on. Only the
  // flags change here; the backend is not called.
  _musicOn = true;
  _seOn = true;
  if (!j.is_object()) return;
  if (j.contains("is_music_on") && j["is_music_on"].is_boolean())
    _musicOn = j["is_music_on"].get<bool>();
  if (j.contains("is_sound_effects_on") && j["is_sound_effects_on"].is_boolean())
    _seOn = j["is_sound_effects_on"].get<bool>();
}

}  // namespace nz
