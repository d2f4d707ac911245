#include "platform/sdl/audio.h"

#include <SDL.h>

#include <algorithm>

#include "engine/log.h"
#include "platform/sdl/sdl_platform.h"

namespace nz::sdl {

namespace {
// The game's music and effects are written at 22 kHz, mono: mixed as they are, an effect is kept
// at the size of its file and music is decoded without resampling; SDL turns the mix into what
// the sound card takes.
constexpr int kMixRate = 22050, kMixChannels = 1;
// 46 ms a buffer: a tap's sound follows the tap within a frame or three, and the sound thread
// wakes 21 times a second while anything plays.
constexpr int kMixSamples = 1024;
constexpr int kChannels = 16;
}  // namespace

MixerAudio::MixerAudio(bool deviceWanted) {
  if (!deviceWanted) return;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Log().warn("no audio ({}): sound stays silent", SDL_GetError());
    return;
  }
  _audioInit = true;
  Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
  if (Mix_OpenAudio(kMixRate, AUDIO_S16SYS, kMixChannels, kMixSamples) != 0) {
    Log().warn("no audio device ({}): sound stays silent", Mix_GetError());
    return;
  }
  Mix_AllocateChannels(kChannels);
  _open = true;
  // The mixer does not say which device it opened; it is the one of ours that plays.
  for (SDL_AudioDeviceID id = 1; id < 64 && !_device; ++id)
    if (SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_PLAYING) _device = id;
}

MixerAudio::~MixerAudio() {
  Wake();  // closing waits for the sound thread, which must not be held
  if (_open) {
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
  }
  if (_current) Mix_FreeMusic(_current);
  for (auto& [f, k] : _chunks)
    if (k.chunk) Mix_FreeChunk(k.chunk);
  if (_open) Mix_CloseAudio();
  if (_audioInit) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void MixerAudio::PlayMusic(const std::string& file, bool loop) {
  if (file.empty()) return;  // a missing asset: the sound manager has logged it
  ++_musicStarts;
  _music = file;
  _musicPaused = false;
  if (!_open) return;
  Wake();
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
  if (_open && !_allPaused) {
    Wake();
    Mix_ResumeMusic();
  }
}

Mix_Chunk* MixerAudio::Chunk(const std::string& file) {
  auto it = _chunks.find(file);
  if (it != _chunks.end()) {
    it->second.used = ++_plays;
    return it->second.chunk;
  }
  Mix_Chunk* c = Mix_LoadWAV(file.c_str());
  if (!c) Log().warn("cannot load sound {}: {}", file, Mix_GetError());
  _chunks[file] = {c, ++_plays};  // a failure is remembered too: no reload every time
  if (c) _chunkBytes += c->alen;
  return c;
}

void MixerAudio::Forget(const std::string& file) {
  auto it = _chunks.find(file);
  if (it == _chunks.end()) return;
  if (it->second.chunk) {
    _chunkBytes -= it->second.chunk->alen;
    Mix_FreeChunk(it->second.chunk);  // a channel still playing it stops
  }
  _chunks.erase(it);
}

bool MixerAudio::Sounding(const Mix_Chunk* c) const {
  for (int ch = 0; ch < kChannels; ++ch)
    if (Mix_GetChunk(ch) == c && Mix_Playing(ch)) return true;
  return false;
}

void MixerAudio::TrimEffects() {
  // The effects of screens left behind go, least recently started first, once those not
  // sounding hold more than the keep; the current screen's clicks and chimes stay decoded.
  std::vector<std::map<std::string, Kept>::iterator> idle;
  size_t idleBytes = 0;
  for (auto it = _chunks.begin(); it != _chunks.end(); ++it)
    if (it->second.chunk && !Sounding(it->second.chunk)) {
      idle.push_back(it);
      idleBytes += it->second.chunk->alen;
    }
  if (idleBytes <= kEffectKeepBytes) return;
  std::sort(idle.begin(), idle.end(), [](auto a, auto b) { return a->second.used < b->second.used; });
  for (auto it : idle) {
    if (idleBytes <= kEffectKeepBytes) break;
    idleBytes -= it->second.chunk->alen;
    _chunkBytes -= it->second.chunk->alen;
    Mix_FreeChunk(it->second.chunk);
    _chunks.erase(it);
  }
}

void MixerAudio::Wake() {
  if (!_resting) return;
  _resting = false;
  SDL_PauseAudioDevice(_device, 0);
  SDL_UnlockAudioDevice(_device);
}

double MixerAudio::SettlesIn() {
  if (!_open || !_device || _resting) return 1e9;
  Reap();
  uint32_t last = 0;
  for (auto& e : _effects)
    if (!e.loop && e.channel >= 0) last = std::max(last, e.endsAt);
  if (last == 0) return 1e9;  // music or loops: they play on until the game stops them
  uint32_t now = SDL_GetTicks();
  return last > now ? (last - now) / 1000.0 : 0;
}

void MixerAudio::Settle() {
  if (!_open || !_device || _resting) return;
  bool music = Mix_PlayingMusic() && !Mix_PausedMusic();
  if (music || Mix_Playing(-1) > Mix_Paused(-1)) return;
  // A paused SDL device still wakes its thread for every buffer, to write silence; holding the
  // device's lock keeps the thread asleep on it until a sound is asked for.
  SDL_PauseAudioDevice(_device, 1);
  SDL_LockAudioDevice(_device);
  _resting = true;
}

void MixerAudio::Reap() {
  if (!_open) {
    // Silent: one-shot effects have no end to wait for; keep the books to the latest few.
    size_t oneShots = 0;
    // Counts from the newest back, so with 18 one-shots the two oldest get the mark -2 and are
    // erased. Loops are neither counted nor dropped.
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
    Wake();
    channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    TrimEffects();  // after the start, so the effect asked for is not the one let go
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
  uint32_t endsAt = 0;
  if (_open && channel >= 0)
    if (Mix_Chunk* c = Mix_GetChunk(channel))
      endsAt = SDL_GetTicks() + uint32_t(uint64_t(c->alen) * 1000 / (kMixRate * 2 * kMixChannels)) +
               2 * 1000 * kMixSamples / kMixRate;  // and the buffers it is mixed into
  _effects.push_back({handle, file, channel, loop, endsAt});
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
  Wake();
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
