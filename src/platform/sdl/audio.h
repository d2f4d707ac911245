#pragma once
// Music and effects through SDL2_mixer. Without an audio device it stays silent but keeps the
// same books, so a run on a machine with no sound card reports what would have played.
//
// Memory and rest: the mixer plays in the format the game's sounds are written in, so an effect
// is kept as its file holds it; effects that have sounded are kept, oldest let go first, only
// up to a small budget; and while nothing sounds the sound thread is held asleep.
#include <SDL_mixer.h>

#include <map>
#include <string>
#include <vector>

#include "engine/platform.h"

namespace nz::sdl {

class MixerAudio : public IAudio {
 public:
  // deviceWanted false: never opens a device (tests, CI).
  explicit MixerAudio(bool deviceWanted = true);
  ~MixerAudio() override;

  void PlayMusic(const std::string& file, bool loop) override;
  void StopMusic() override;
  void PauseMusic() override;
  void ResumeMusic() override;
  int PlayEffect(const std::string& file, bool loop) override;
  void StopEffect(int handle) override;
  void PauseAll() override;
  void ResumeAll() override;
  void Forget(const std::string& file) override;

  bool HasDevice() const { return _open; }
  // The books: what is playing (or would be) and how much has been asked for.
  const std::string& Music() const { return _music; }
  bool MusicPaused() const { return _musicPaused; }
  bool AllPaused() const { return _allPaused; }
  int MusicStarts() const { return _musicStarts; }
  int EffectStarts() const { return _effectStarts; }
  // Effects started and not yet stopped (or, with a device, still sounding).
  std::vector<std::string> PlayingEffects();

  // Called once a frame: with no music playing and no effect sounding, the device is paused
  // and its thread held asleep until the next sound is asked for.
  void Settle();
  bool Resting() const { return _resting; }
  // Seconds until Settle may have something to do: the last one-shot effect has ended. Very
  // large while nothing will end by itself (at rest, or only music and loops playing).
  double SettlesIn();
  // Decoded effects held, and their bytes (the budget counts the ones not sounding).
  size_t KeptEffects() const { return _chunks.size(); }
  size_t EffectBytes() const { return _chunkBytes; }
  static constexpr size_t kEffectKeepBytes = 512 * 1024;

 private:
  struct Effect {
    int handle;
    std::string file;
    int channel;  // -1 without a device
    bool loop;
    uint32_t endsAt = 0;  // SDL ticks when a one-shot has surely finished
  };
  struct Kept {
    Mix_Chunk* chunk;  // null: the file could not be read (not tried again)
    uint64_t used;     // the play that last started it
  };
  Mix_Chunk* Chunk(const std::string& file);
  void Reap();
  bool Sounding(const Mix_Chunk* c) const;
  void TrimEffects();
  void Wake();
  SDL_AudioDeviceID _device = 0;  // the mixer's device, once found
  bool _resting = false;          // paused, and its lock held so its thread sleeps
  uint64_t _plays = 0;
  size_t _chunkBytes = 0;
  bool _open = false;
  bool _audioInit = false;
  Mix_Music* _current = nullptr;
  std::string _music;
  bool _musicPaused = false, _allPaused = false;
  int _musicStarts = 0, _effectStarts = 0;
  int _nextHandle = 1;
  std::map<std::string, Kept> _chunks;
  std::vector<Effect> _effects;
};

}  // namespace nz::sdl
