#pragma once
// One spdlog logger for the whole run. Tests attach a capture sink to read the lines back.
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace nz {

// The game's logger ("nazotoki"); created on first use, writing to stderr.
spdlog::logger& Log();

// Keeps every line logged while it is alive; for tests and for the trace.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;            // message texts only, in order
  bool Contains(const std::string& text) const;      // any line containing text
  size_t Count(const std::string& text) const;       // lines containing text
  void Clear();

 private:
  struct Sink;
  std::shared_ptr<Sink> _sink;
};

// Silences stderr output (headless tools that print their own reports); capture sinks still receive.
void SetLogToStderr(bool on);

}  // namespace nz
