#include "engine/trace.h"

#include <cmath>

#include "engine/log.h"

namespace nz {

bool Trace::OpenFile(const std::string& path) {
  Close();
  if (path.empty()) return true;
  _file = std::fopen(path.c_str(), "w");
  if (!_file) {
    Log().error("Cannot open trace file {}", path);
    return false;
  }
  return true;
}

void Trace::Close() {
  if (_file) std::fclose(_file);
  _file = nullptr;
}

void Trace::Event(const std::string& ev, nlohmann::json fields) {
  // A tenth of a millisecond is finer than any frame, and keeps the lines short and comparable.
  double t = _now ? std::round(_now() * 1e4) / 1e4 : 0.0;
  if (t == 0.0) t = 0.0;  // no "-0" in the file
  nlohmann::json event = nlohmann::json::object();
  if (fields.is_object()) {
    event = std::move(fields);
  } else if (!fields.is_null()) {
    event["value"] = std::move(fields);
  }
  event.erase("t");
  event.erase("ev");

  if (_file) {
    // "t" and "ev" lead every line so the file reads in time order at a glance; the fields follow.
    std::string line =
        "{\"t\":" + nlohmann::json(t).dump() + ",\"ev\":" +
        nlohmann::json(ev).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    for (const auto& [key, value] : event.items()) {
      line += ',';
      line += nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      line += ':';
      line += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    line += "}\n";
    // Flushed at once: a run that is killed still leaves every event it reached.
    if (std::fputs(line.c_str(), _file) < 0 || std::fflush(_file) != 0) {
      // Not through the log: a trace that records log lines would come straight back here.
      std::fputs("trace file write failed; trace continues in memory only\n", stderr);
      Close();
    }
  }
  if (_keep) {
    event["t"] = t;
    event["ev"] = ev;
    _events.push_back(std::move(event));
  }
}

std::vector<nlohmann::json> Trace::Events(const std::string& ev) const {
  std::vector<nlohmann::json> out;
  for (const auto& e : _events) {
    if (e.value("ev", "") == ev) out.push_back(e);
  }
  return out;
}

}  // namespace nz
