#pragma once
// Music and effects through SDL2_mixer. Without an audio device it stays silent but keeps the
// same books, so a run on a machine with no sound card reports what would have played.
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

 private:
  struct Effect {
    int handle;
    std::string file;
    int channel;  // -1 without a device
    bool loop;
  };
  Mix_Chunk* Chunk(const std::string& file);
  void Reap();
  bool _open = false;
  bool _audioInit = false;
  Mix_Music* _current = nullptr;
  std::string _music;
  bool _musicPaused = false, _allPaused = false;
  int _musicStarts = 0, _effectStarts = 0;
  int _nextHandle = 1;
  std::map<std::string, Mix_Chunk*> _chunks;
  std::vector<Effect> _effects;
};

}  // namespace nz::sdl
