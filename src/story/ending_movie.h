#pragma once
// The ending movie: a full-screen slide film whose pictures cross-fade one into the next over
// its music. The film is an asset (a manifest naming the pictures and how long each is shown);
// the player builds one picture per slide under its node. It plays whenever its node is shown
// and stops when the node is hidden; the story screen shows it at the end of the story, and 23 s
// later (the last slide stays up until then) the credits give way to the end card: 終, the
// case's title and a word of thanks, which waits for the player's tap before the title.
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
  static constexpr float kCardFade = 0.5f;  // the end card comes up, and takes no tap until then

  // A player who has once watched the film to its last slide may tap it away to the end card;
  // the mark is kept in the preference store.
  bool Skippable() const;
  // Called when the ending has run its whole course (the title takes over from the last slide).
  void MarkSeen();
  // The credits are over (run out, or tapped away): the end card comes up over the last slide.
  void ShowEndCard();
  bool EndCardShown() const { return _cardShownAt >= 0; }
  // What a tap on the end card does once it is up (the story screen's way to the title).
  std::function<void()> onEnd;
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
  Node* _card = nullptr;     // "EndCard", laid out in the scene
  double _cardShownAt = -1;  // game time the end card came up (-1: not up)
};

}  // namespace nz
