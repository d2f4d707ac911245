#pragma once
// Input scripts: timed input for headless runs and tests, one JSON object a line with "t" (game
// seconds) and one action:
//   {"t":1.2,"tap":"TopLayer/btn_start"}   press and release at the centre of that node
//   {"t":2,"tap_xy":[375,600]}             the same at a screen point
//   {"t":3,"touches":[[300,600],[450,700]]} hold these touches until the next "touches"
//   {"t":4,"pause":true}                    app to the background (false: back)
//   {"t":5,"dialog":"yes"}                  answer of the next native dialog (yes, no, close)
//   {"t":6,"ad":"reward"}                   how the next full-screen ad ends (reward, close, fail)
//   {"t":7,"key":"escape"}                  a key pressed and let go (space, enter, escape, a)
//   {"t":8,"wheel":[375,600,-1]}            the mouse wheel turned at a screen point, by notches
//   {"t":9,"wheel":[375,600,1],"ctrl":true} the same with Ctrl held (zooms a puzzle picture)
// Blank lines and lines starting with '#' are skipped.
#include <limits>
#include <string>
#include <vector>

#include "engine/math.h"

namespace nz {
class Scene;
class Node;
}

namespace nz::headless {

class Services;

struct ScriptAction {
  enum class Kind { Tap, TapXY, Touches, Pause, Dialog, Ad, Key, Wheel };
  double t = 0;
  Kind kind = Kind::Tap;
  std::string text;  // tap: path; dialog and ad: the answer
  Vec2 point;
  std::vector<Vec2> touches;
  bool pause = false;
  int key = 0;       // key: which one (an engine Key)
  float notches = 0;  // wheel: how far, up positive
  bool ctrl = false;  // wheel: with Ctrl held
  int line = 0;
};

// Parses a whole script. False with "line N: what is wrong" in *error.
bool ParseInputScript(const std::string& text, std::vector<ScriptAction>* out, std::string* error);

// A path of the script: from the canvas ("TopLayer/btn_start"), or, when the first name is not a
// child of the canvas, from the first node of that name anywhere (layers may sit in a container).
Node* FindScriptNode(Scene& scene, const std::string& path);

// Feeds a script to a scene as its time passes.
class ScriptPlayer {
 public:
  ScriptPlayer(std::vector<ScriptAction> actions, Scene& scene, Services* services);
  // Applies every action due at the scene's current time; call before each frame.
  void ApplyDue();
  bool Done() const { return _next >= _actions.size(); }
  // Game time of the next action (infinite when the script is done).
  double NextAt() const {
    return Done() ? std::numeric_limits<double>::infinity() : _actions[_next].t;
  }
  double LastTime() const { return _actions.empty() ? 0 : _actions.back().t; }
  // Whether the script last sent the app to the background.
  bool Paused() const { return _paused; }

 private:
  void Apply(const ScriptAction& a);
  std::vector<ScriptAction> _actions;
  size_t _next = 0;
  bool _paused = false;
  Scene& _scene;
  Services* _services;
};

}  // namespace nz::headless
