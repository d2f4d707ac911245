/*
 * Turns the text of an input script into a time-ordered list of actions and plays them into a
 * scene as its clock advances. ParseInputScript checks every line before anything runs and stops
 * at the first bad one, so a player built from its result gets well-formed actions. ScriptPlayer
 * then walks the list once with a single index: ApplyDue decides what is due and Apply hands it to
 * the scene's Input, to the scene's pause, or to the answer queues of Services. Node paths are
 * looked up only when a tap is applied, because the tree may have changed since parsing.
 */
#include "platform/headless/input_script.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

#include "engine/clock.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "platform/headless/headless.h"

namespace nz::headless {

namespace {

// Both elements are checked before either is written, so *out is untouched when this returns
// false.
bool ReadPoint(const nlohmann::json& j, Vec2* out) {
  if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number()) return false;
  out->x = j[0].get<float>();
  out->y = j[1].get<float>();
  return true;
}

// Parses one line; "" when it is sound.
std::string ParseLine(const nlohmann::json& j, ScriptAction* a) {
  if (!j.is_object()) return "not a JSON object";
  auto t = j.find("t");
  if (t == j.end() || !t->is_number()) return "missing \"t\" (game seconds)";
  a->t = t->get<double>();
  if (!(a->t >= 0)) return "\"t\" must be 0 or more";
  static const char* kActions[] = {"tap",    "tap_xy", "touches", "pause",
                                   "dialog", "ad",     "key",     "wheel"};
  int found = 0;
  std::string name;
  for (const char* k : kActions) {
    if (j.contains(k)) {
      ++found;
      name = k;
    }
  }
  // This runs before the count below, so a misspelt action is named: {"t":1,"tpa":"x"} gives
  // unknown key "tpa" rather than "no action". "ctrl" passes only beside "wheel".
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == "t" || (it.key() == "ctrl" && j.contains("wheel"))) continue;
    if (std::find_if(std::begin(kActions), std::end(kActions),
                     [&](const char* k) { return it.key() == k; }) == std::end(kActions)) {
      return "unknown key \"" + it.key() + "\"";
    }
  }
  if (found == 0) return "no action (tap, tap_xy, touches, pause, dialog, ad, key or wheel)";
  if (found > 1) return "more than one action on one line";
  // Exactly one action key was found, so name is that key and the lookup on the const object is
  // sure to succeed.
  const auto& v = j[name];
  if (name == "tap") {
    if (!v.is_string() || v.get<std::string>().empty()) return "\"tap\" needs a node path";
    a->kind = ScriptAction::Kind::Tap;
    a->text = v.get<std::string>();
  } else if (name == "tap_xy") {
    if (!ReadPoint(v, &a->point)) return "\"tap_xy\" needs [x, y]";
    a->kind = ScriptAction::Kind::TapXY;
  } else if (name == "touches") {
    if (!v.is_array()) return "\"touches\" needs a list of [x, y]";
    a->kind = ScriptAction::Kind::Touches;
    // An empty list is valid and leaves a->touches empty, which replaces the held touches with
    // none.
    for (const auto& p : v) {
      Vec2 pt;
      if (!ReadPoint(p, &pt)) return "\"touches\" needs a list of [x, y]";
      a->touches.push_back(pt);
    }
  } else if (name == "pause") {
    if (!v.is_boolean()) return "\"pause\" needs true or false";
    a->kind = ScriptAction::Kind::Pause;
    a->pause = v.get<bool>();
  } else if (name == "dialog") {
    if (!v.is_string()) return "\"dialog\" needs \"yes\", \"no\" or \"close\"";
    a->text = v.get<std::string>();
    if (a->text != "yes" && a->text != "no" && a->text != "close")
      return "\"dialog\" needs \"yes\", \"no\" or \"close\"";
    a->kind = ScriptAction::Kind::Dialog;
  } else if (name == "key") {
    static const std::pair<const char*, Key> kKeys[] = {
        {"space", Key::Space}, {"enter", Key::Enter}, {"escape", Key::Escape}, {"a", Key::A},
        {"f5", Key::F5}};
    const char* kNeeds = "\"key\" needs \"space\", \"enter\", \"escape\", \"a\" or \"f5\"";
    if (!v.is_string()) return kNeeds;
    auto k = std::find_if(std::begin(kKeys), std::end(kKeys),
                          [&](const auto& e) { return v.get<std::string>() == e.first; });
    if (k == std::end(kKeys)) return kNeeds;
    a->kind = ScriptAction::Kind::Key;
    // Stored as a plain int, the type ScriptAction gives it; Apply casts it back to Key.
    a->key = static_cast<int>(k->second);
  } else if (name == "wheel") {
    const char* kNeeds = "\"wheel\" needs [x, y, notches]";
    // The size test comes first, so v[0] to v[2] exist when they are read. The first two are
    // packed into an array of their own to reuse ReadPoint.
    if (!v.is_array() || v.size() != 3 || !ReadPoint(nlohmann::json{v[0], v[1]}, &a->point) ||
        !v[2].is_number())
      return kNeeds;
    a->notches = v[2].get<float>();
    // A JSON number can fit a double and still be too large for a float, such as 1e39, so the
    // narrowed value is tested.
    if (!std::isfinite(a->notches)) return kNeeds;
    auto ctrl = j.find("ctrl");
    if (ctrl != j.end() && !ctrl->is_boolean()) return "\"ctrl\" needs true or false";
    a->ctrl = ctrl != j.end() && ctrl->get<bool>();
    a->kind = ScriptAction::Kind::Wheel;
  } else {
    if (!v.is_string()) return "\"ad\" needs \"reward\", \"close\" or \"fail\"";
    a->text = v.get<std::string>();
    if (a->text != "reward" && a->text != "close" && a->text != "fail")
      return "\"ad\" needs \"reward\", \"close\" or \"fail\"";
    a->kind = ScriptAction::Kind::Ad;
  }
  return "";
}

}  // namespace

bool ParseInputScript(const std::string& text, std::vector<ScriptAction>* out,
                      std::string* error) {
  // Cleared first, so nothing from an earlier call remains; after a failure it holds the actions
  // read before the bad line.
  out->clear();
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the number in an error matches the line in the script.
    ++n;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // With exceptions turned off, bad JSON comes back as a discarded value, which becomes an
    // ordinary error below.
    nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    ScriptAction a;
    std::string what = j.is_discarded() ? "not valid JSON" : ParseLine(j, &a);
    if (!what.empty()) {
      if (error) *error = "line " + std::to_string(n) + ": " + what;
      return false;
    }
    a.line = n;
    out->push_back(std::move(a));
  }
  // Lines may come in any order; those at the same time keep theirs.
  std::stable_sort(out->begin(), out->end(),
                   [](const ScriptAction& x, const ScriptAction& y) { return x.t < y.t; });
  return true;
}

namespace {

// Every node named name below n, depth first.
void CollectNamed(Node* n, const std::string& name, std::vector<Node*>* out) {
  // A match is added before its own children are searched, so outer nodes come ahead of inner
  // ones; n itself is not tested.
  for (size_t i = 0; i < n->ChildCount(); ++i) {
    Node* c = n->Child(i);
    if (c->Name() == name) out->push_back(c);
    CollectNamed(c, name, out);
  }
}

}  // namespace

Node* FindScriptNode(Scene& scene, const std::string& path) {
  // A path the scene resolves itself wins even when that node is inactive, so callers must check
  // ActiveInHierarchy.
  if (Node* n = scene.Find(path)) return n;
  auto slash = path.find('/');
  // For "Box/btn_ok" this is "Box", and "btn_ok" is looked up below each head; without a slash it
  // is the whole path.
  std::string first = path.substr(0, slash);
  std::vector<Node*> heads;
  CollectNamed(scene.Root(), first, &heads);
  // Several screens may hold a node of that name (a dialog and a story box of the same name):
  // the one on screen is the one a player would tap.
  Node* fallback = nullptr;
  for (Node* head : heads) {
    Node* n = slash == std::string::npos ? head : head->Find(path.substr(slash + 1));
    if (!n) continue;
    if (n->ActiveInHierarchy()) return n;
    if (!fallback) fallback = n;
  }
  return fallback;
}

ScriptPlayer::ScriptPlayer(std::vector<ScriptAction> actions, Scene& scene, Services* services)
    : _actions(std::move(actions)), _scene(scene), _services(services) {}

void ScriptPlayer::ApplyDue() {
  // Relies on the list being sorted by time: the first action not yet due ends the loop. With
  // actions at 1, 1.5 and 3 and the clock at 2, the first two run in this call and the third
  // waits.
  while (_next < _actions.size() && _scene.GetClock().Reached(_actions[_next].t)) {
    Apply(_actions[_next]);
    ++_next;
  }
}

void ScriptPlayer::Apply(const ScriptAction& a) {
  Input& input = _scene.GetInput();
  switch (a.kind) {
    case ScriptAction::Kind::Tap: {
      Node* n = FindScriptNode(_scene, a.text);
      if (!n || !n->ActiveInHierarchy()) {
        // A missed tap is recorded and dropped; ApplyDue moves on regardless, so it is not retried
        // on a later frame.
        _scene.GetTrace().Event("input_miss", {{"path", a.text}});
        Log().warn("input line {}: no active node at \"{}\"", a.line, a.text);
        return;
      }
      Vec2 p = Input::NodeCenterOnScreen(n);
      // Press and release go in together under pointer 0, with no frame between them.
      input.PointerDown(0, p);
      input.PointerUp(0, p);
      break;
    }
    case ScriptAction::Kind::TapXY:
      input.PointerDown(0, a.point);
      input.PointerUp(0, a.point);
      break;
    case ScriptAction::Kind::Touches:
      input.SetTouches(a.touches);
      break;
    case ScriptAction::Kind::Pause:
      _paused = a.pause;
      _scene.Pause(a.pause);
      break;
    case ScriptAction::Kind::Dialog:
      // Without services, dialog and ad answers are skipped. They are only queued here, so the
      // line must come due before the dialog or ad that takes the answer.
      if (_services) {
        _services->QueueDialogAnswer(a.text == "yes" ? DialogAnswer::Yes
                                     : a.text == "no" ? DialogAnswer::No
                                                      : DialogAnswer::Close);
      }
      break;
    case ScriptAction::Kind::Ad:
      if (_services) _services->QueueAdOutcome(a.text);
      break;
    case ScriptAction::Kind::Key:
      input.KeyDown(static_cast<Key>(a.key));
      input.KeyUp(static_cast<Key>(a.key));
      break;
    case ScriptAction::Kind::Wheel:
      input.Wheel(a.point, {0, a.notches}, a.ctrl);
      break;
  }
}

}  // namespace nz::headless
