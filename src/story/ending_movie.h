#pragma once
// The ending movie: a full-screen slide film whose pictures cross-fade one into the next over
// its music. The film is an asset (a manifest naming the pictures and how long each is shown);
// the player builds one picture per slide under its node. It plays whenever its node is shown
// and stops when the node is hidden; the story screen shows it at the end of the story and the
// title takes over 23 s later, so the last slide stays up until then.
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/routine.h"

namespace nz {

class Image;

class EndingMoviePlayer : public Component {
  NZ_COMPONENT(EndingMoviePlayer)
 public:
  // Scene settings: "manifest" (resource path of the film, default "movie/ending/movie", a JSON
  // {"frames": [{"sprite", "duration"}...], "fade"}), "music" (music name played with it).
  void LoadSettings(const nlohmann::json& s) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Which slide is on top (-1 before the first).
  int CurrentFrame() const { return _current; }
  int FrameCount() const { return static_cast<int>(_frames.size()); }
  bool IsPlaying() const { return _playing; }
  // Seconds from the first slide's fade-in to the last slide's end.
  float TotalTime() const;
  // A player who has once watched the film to its last slide may tap it away; the mark is kept
  // in the preference store. onSkip is what a tap does then (the story screen's way out).
  bool Skippable() const;
  // Called when the ending has run its whole course (the title takes over from the last slide).
  void MarkSeen();
  std::function<void()> onSkip;
  // What a tap on the film does (Space and Enter do the same).
  void OnTap();

  std::string manifest = "movie/ending/movie";
  std::string music = "yoake";
  float fadeTime = 0.8f;

 private:
  struct Slide {
    Image* image = nullptr;
    float duration = 5.f;
  };
  Routine Play();
  void Reset();
  std::vector<Slide> _frames;
  int _current = -1;
  bool _playing = false;
  bool _built = false;
};

}  // namespace nz
