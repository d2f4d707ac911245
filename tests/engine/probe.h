#pragma once
// A component that writes down every hook it receives, for the order tests.
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/node.h"

namespace nz::test {

// Every hook of every probe built by a scene file goes to this one list.
inline std::vector<std::string>& SharedLog() {
  static std::vector<std::string> log;
  return log;
}

class Probe : public Component {
  NZ_COMPONENT(Probe)
 public:
  std::vector<std::string>* out = &SharedLog();
  std::string tag;
  nlohmann::json settings;

  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnDisable() override { Note("OnDisable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void OnApplicationPause(bool p) override { Note(p ? "Pause(true)" : "Pause(false)"); }
  void OnApplicationQuit() override { Note("Quit"); }
  void OnDestroy() override { Note("OnDestroy"); }
  void LoadSettings(const nlohmann::json& s) override {
    settings = s;
    tag = s.value("tag", tag);
    if (s.contains("strict")) (void)s["strict"].get<int>();  // throws on a wrong type
    Note("LoadSettings");
  }

 private:
  void Note(const std::string& hook) {
    if (out) out->push_back(tag.empty() ? hook : tag + ":" + hook);
  }
};

}  // namespace nz::test
