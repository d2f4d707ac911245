#pragma once
// One spdlog logger for the whole run. Tests attach a capture sink to read the lines back.
#include <spdlog/spdlog.h>

#include <functional>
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
  // Called for each line as it is logged, on the logging thread (the trace records lines this
  // way). It must not log itself.
  using LineFn = std::function<void(spdlog::level::level_enum, const std::string&)>;

  explicit LogCapture(LineFn onLine = nullptr);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;        // message texts only, in order
  bool Contains(const std::string& text) const;  // any line containing text
  size_t Count(const std::string& text) const;   // lines containing text
  void Clear();

 private:
  struct Sink;
  std::shared_ptr<Sink> _sink;
};

// Silences stderr output (headless tools that print their own reports); capture sinks still
// receive.
void SetLogToStderr(bool on);

// What the console (stderr) shows. Quiet (the default): warnings and errors, and the few lines
// a player or writer needs, logged with Notice (which font, which content, where the data
// lives). Verbose: every line from debug up. The log file and the trace get every line either
// way.
void SetConsoleVerbose(bool verbose);

// Also writes every line from debug up to a file. The previous run's file is kept beside it
// ("nazotoki.1.log" for "nazotoki.log"). False when the file cannot be opened.
bool OpenLogFile(const std::string& path);

namespace detail {
// Marks the lines logged on this thread while it lives as lines for the console.
struct NoticeScope {
  NoticeScope();
  ~NoticeScope();
  NoticeScope(const NoticeScope&) = delete;
  NoticeScope& operator=(const NoticeScope&) = delete;
};
}  // namespace detail

// An info line that a quiet console still shows.
template <typename... Args>
void Notice(spdlog::format_string_t<Args...> fmt, Args&&... args) {
  detail::NoticeScope scope;
  Log().info(fmt, std::forward<Args>(args)...);
}

}  // namespace nz
