#pragma once
// The run's trace: one JSON object a line, with "t" (game seconds) and "ev". Subsystems report
// what happened (layers entered, sounds asked for, URLs opened...); tests and `--trace` read it.
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace nz {

class Trace {
 public:
  // Game time source; set by the scene so every event carries the clock's time.
  void SetTimeSource(std::function<double()> now) { _now = std::move(now); }
  // Also write every event to this file (JSON lines). Empty path: keep in memory only.
  bool OpenFile(const std::string& path);
  void Close();
  ~Trace() { Close(); }

  // Records {"t":now,"ev":ev, ...fields}. fields must be an object (or null).
  void Event(const std::string& ev, nlohmann::json fields = nullptr);

  const std::vector<nlohmann::json>& Events() const { return _events; }
  // Events named ev, in order.
  std::vector<nlohmann::json> Events(const std::string& ev) const;
  // Keep events in memory (tests: on; long app runs: off once written to file).
  void SetKeepInMemory(bool keep) { _keep = keep; }
  void Clear() { _events.clear(); }

 private:
  std::function<double()> _now;
  std::vector<nlohmann::json> _events;
  std::FILE* _file = nullptr;
  bool _keep = true;
};

}  // namespace nz
