#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>

#include "engine/log.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {

MixerAudio::MixerAudio(bool deviceWanted) {
  if (!deviceWanted) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log().warn("no audio ({}): sound stays silent", SDL_GetError());
    return;
  }
  _audioInit = true;
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    Log().warn("no audio device ({}): sound stays silent", Mix_GetError());
    return;
  }
  Mix_AllocateChannels(16);
  _open = true;
}

MixerAudio::~MixerAudio() {
  if (_open) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
  }
  if (_current) Mix_FreeMusic(_current);
  for (auto& [f, c] : _chunks) Mix_FreeChunk(c);
  if (_open) Mix_CloseAudio();
  if (_audioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::PlayMusic(const std::string& file, bool loop) {
  if (file.empty()) return;  // a missing asset: the sound manager has logged it
  ++_musicStarts;
  _music = file;
  _musicPaused = false;
  if (!_open) return;
  Mix_HaltMusic();
  if (_current) Mix_FreeMusic(_current);
  _current = Mix_LoadMUS(file.c_str());
  if (!_current) {
    Log().warn("cannot play music {}: {}", file, Mix_GetError());
    return;
  }
  if (Mix_PlayMusic(_current, loop ? -1 : 1) != 0)
    Log().warn("cannot play music {}: {}", file, Mix_GetError());
  if (_allPaused) Mix_PauseMusic();
}

void MixerAudio::StopMusic() {
  _music.clear();
  _musicPaused = false;
  if (!_open) return;
  Mix_HaltMusic();
  if (_current) Mix_FreeMusic(_current);
  _current = nullptr;
}

void MixerAudio::PauseMusic() {
  if (_music.empty()) return;
  _musicPaused = true;
  if (_open) Mix_PauseMusic();
}

void MixerAudio::ResumeMusic() {
  if (_music.empty()) return;
  _musicPaused = false;
  if (_open && !_allPaused) Mix_ResumeMusic();
}

Mix_Chunk* MixerAudio::Chunk(const std::string& file) {
  auto it = _chunks.find(file);
  if (it != _chunks.end()) return it->second;
  Mix_Chunk* c = Mix_LoadWAV(file.c_str());
  if (!c) Log().warn("cannot load sound {}: {}", file, Mix_GetError());
  _chunks[file] = c;  // a failure is remembered too: no reload every time
  return c;
}

void MixerAudio::Forget(const std::string& file) {
  auto it = _chunks.find(file);
  if (it == _chunks.end()) return;
  if (it->second) Mix_FreeChunk(it->second);  // a channel still playing it stops
  _chunks.erase(it);
}

void MixerAudio::Reap() {
  if (!_open) {
    // Silent: one-shot effects have no end to wait for; keep the books to the latest few.
    size_t oneShots = 0;
    for (auto it = _effects.rbegin(); it != _effects.rend(); ++it)
      if (!it->loop && ++oneShots > 16) it->channel = -2;
    _effects.erase(std::remove_if(_effects.begin(), _effects.end(),
                                  [](const Effect& e) { return e.channel == -2; }),
                   _effects.end());
    return;
  }
  // An effect that finished by itself no longer holds its channel.
  _effects.erase(
      std::remove_if(_effects.begin(), _effects.end(),
                     [](const Effect& e) { return e.channel < 0 || !Mix_Playing(e.channel); }),
      _effects.end());
}

int MixerAudio::PlayEffect(const std::string& file, bool loop) {
  if (file.empty()) return -1;
  Reap();
  ++_effectStarts;
  int handle = _nextHandle++;
  int channel = -1;
  if (_open) {
    Mix_Chunk* c = Chunk(file);
    if (!c) return -1;
    channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) {
      Log().warn("no free channel for {}", file);
      return -1;
    }
    // A channel is reused: whoever held it before has finished.
    _effects.erase(std::remove_if(_effects.begin(), _effects.end(),
                                  [channel](const Effect& e) { return e.channel == channel; }),
                   _effects.end());
    if (_allPaused) Mix_Pause(channel);
  }
  _effects.push_back({handle, file, channel, loop});
  return handle;
}

void MixerAudio::StopEffect(int handle) {
  auto it = std::find_if(_effects.begin(), _effects.end(),
                         [handle](const Effect& e) { return e.handle == handle; });
  if (it == _effects.end()) return;  // finished already, or its channel went to another sound
  if (_open && it->channel >= 0) Mix_HaltChannel(it->channel);
  _effects.erase(it);
}

void MixerAudio::PauseAll() {
  _allPaused = true;
  if (!_open) return;
  Mix_Pause(-1);
  Mix_PauseMusic();
}

void MixerAudio::ResumeAll() {
  _allPaused = false;
  if (!_open) return;
  Mix_Resume(-1);
  if (!_musicPaused) Mix_ResumeMusic();
}

std::vector<std::string> MixerAudio::PlayingEffects() {
  Reap();
  std::vector<std::string> out;
  for (auto& e : _effects) out.push_back(e.file);
  return out;
}

std::unique_ptr<IAudio> CreateAudio() { return std::make_unique<MixerAudio>(true); }

}  // namespace nz::sdl
