#pragma once
// The prologue shown over the title on its first entry in a launch: the story of the watch in a
// few pictures between two fades of a black cover (Startup), or a typed prologue text that leads
// into the puzzle screen (Playtap). Built by TopLayer from its scene file; destroys itself.
#include <string>
#include <vector>

#include "engine/routine.h"
#include "engine/tween.h"
#include "menus/top_layer.h"

namespace nz {

class Image;
class Text;
struct Sprite;

class OpeningLayer : public Component {
  NZ_COMPONENT(OpeningLayer)
 public:
  static constexpr float kFadeTime = 2.0f;  // F: the cover's fade to black
  static constexpr float kDefaultTextSpeed = 0.12f;

  // Scene settings: "_isOpening" 0..2, "EaseType" (an easing name, default "Flash"),
  // "_motionTime" seconds, "_prorogueList" sprite paths, "_captions" one line per picture
  // (optional), "_openingText", "_textSpeed" seconds.
  void LoadSettings(const nlohmann::json& s) override;
  void Start() override;

  void OnClickClose();
  // A tap on the picture prologue ends it at once (Startup only).
  void Skip();
  // The whole Startup run lasts _motionTime + 8 s.
  float StartupLength() const { return _motionTime + 2 * kFadeTime + 4.f; }

  IsOpening _isOpening = IsOpening::None;
  Ease EaseType = Ease::Flash;
  float _motionTime = 0.f;
  std::vector<Sprite*> _prorogueList;
  Image* _prorogueImage = nullptr;
  std::string _openingText;
  float _textSpeed = kDefaultTextSpeed;
  Text* displayText = nullptr;
  Image* _fadeImage = nullptr;
  bool setCompleted = false;

  // The picture shown now (index into _prorogueList), -1 before the first.
  int CurrentPicture() const { return _current; }

 private:
  void PlayStartup();
  void playImageAnimation();
  void ShowPicture(int index);
  void PlayTap();
  Routine TypeText();
  std::vector<std::string> _prorogueNames;
  std::vector<std::string> _captions;
  Text* _caption = nullptr;
  int _current = -1;
  float _animValue = 0.f;
};

// "Flash", "InCubic"... to the easing; false when the name is unknown.
bool ParseEase(const std::string& name, Ease& out);

}  // namespace nz
