/*
 * Routes the log lines of one spdlog logger to several sinks through a fan-out sink. State builds
 * the logger with the console sink attached; LogCapture and OpenLogFile add theirs to the same
 * fan-out later, and each sink filters by its own level. The console filters twice: first by the
 * level that ApplyConsoleLevel sets, then in ConsoleSink::log, where quiet mode drops info lines
 * logged outside a NoticeScope.
 */
#include "engine/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <atomic>

namespace nz {

namespace {

// A depth rather than a flag, so nested scopes work, and per thread, so a notice on one thread
// does not let through another thread's info lines. It relies on the logger calling its sinks on
// the logging thread.
thread_local int t_noticeDepth = 0;

// stderr, passing on what the console shows: warnings and up, Notice lines, or every line when
// verbose.
class ConsoleSink : public spdlog::sinks::sink {
 public:
  ConsoleSink() : _out(std::make_shared<spdlog::sinks::stderr_sink_mt>()) {}
  void log(const spdlog::details::log_msg& msg) override {
    if (msg.level >= spdlog::level::warn || t_noticeDepth > 0 || verbose.load()) _out->log(msg);
  }
  void flush() override { _out->flush(); }
  void set_pattern(const std::string& pattern) override { _out->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> f) override {
    _out->set_formatter(std::move(f));
  }
  // Atomic because logging threads read it while SetConsoleVerbose writes it.
  std::atomic<bool> verbose{false};

 private:
  std::shared_ptr<spdlog::sinks::stderr_sink_mt> _out;
};

struct LogState {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout;
  std::shared_ptr<ConsoleSink> stderrSink;
  std::shared_ptr<spdlog::sinks::sink> fileSink;
  std::shared_ptr<spdlog::logger> logger;
  bool stderrOn = true;
};

// Built once and never torn down: components log from their destructors during shutdown, and
// a logger destroyed before them would be a use after free.
LogState& State() {
  static LogState* state = [] {
    auto* s = new LogState;
    s->fanout = std::make_shared<spdlog::sinks::dist_sink_mt>();
    s->stderrSink = std::make_shared<ConsoleSink>();
    s->stderrSink->set_level(spdlog::level::info);
    s->fanout->add_sink(s->stderrSink);
    s->logger = std::make_shared<spdlog::logger>("nazotoki", s->fanout);
    // The pattern is handed to the sinks the fan-out holds at this moment, so it comes after
    // add_sink; a sink added later has to set its own, as OpenLogFile does.
    s->logger->set_pattern("[%H:%M:%S.%e] [%l] %v");
    // Debug lines reach captures (tests, trace) and the log file; the console shows less.
    s->logger->set_level(spdlog::level::debug);
    s->logger->flush_on(spdlog::level::warn);
    // register_logger throws when the name is taken, hence the lookup first.
    if (!spdlog::get("nazotoki")) spdlog::register_logger(s->logger);
    return s;
  }();
  return *state;
}

}  // namespace

spdlog::logger& Log() { return *State().logger; }

struct LogCapture::Sink : spdlog::sinks::base_sink<std::mutex> {
  explicit Sink(LineFn fn) : onLine(std::move(fn)) {}

  std::vector<std::string> Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines;
  }
  // Runs f on the stored lines under the lock that sink_it_ is called with, so f can count or
  // clear without copying and must not call back into this sink.
  template <typename F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(lines);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    // The payload is a view that is valid only during this call, so the text is copied. onLine
    // runs with mutex_ held; calling Lines, Count or Clear from it would wait on that same mutex.
    std::string text(msg.payload.data(), msg.payload.size());
    if (onLine) onLine(msg.level, text);
    lines.push_back(std::move(text));
  }
  void flush_() override {}

 public:
  LineFn onLine;
  std::vector<std::string> lines;
};

LogCapture::LogCapture(LineFn onLine) : _sink(std::make_shared<Sink>(std::move(onLine))) {
  _sink->set_level(spdlog::level::trace);
  State().fanout->add_sink(_sink);
}

// remove_sink takes the fan-out's lock, so a line being delivered on another thread is finished
// before the sink goes.
LogCapture::~LogCapture() { State().fanout->remove_sink(_sink); }

std::vector<std::string> LogCapture::Lines() const { return _sink->Snapshot(); }

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

// Counts lines, not occurrences: a line that holds the text twice adds one. An empty text matches
// every line.
size_t LogCapture::Count(const std::string& text) const {
  return _sink->With([&](const std::vector<std::string>& lines) {
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(text) != std::string::npos;
    }));
  });
}

void LogCapture::Clear() {
  _sink->With([](std::vector<std::string>& lines) {
    lines.clear();
    return 0;
  });
}

namespace {
// Silence wins over verbosity, and both settings are stored, so turning stderr back on restores
// the verbose or quiet level chosen earlier.
void ApplyConsoleLevel(LogState& st) {
  st.stderrSink->set_level(!st.stderrOn                ? spdlog::level::off
                           : st.stderrSink->verbose ? spdlog::level::debug
                                                    : spdlog::level::info);
}
}  // namespace

void SetLogToStderr(bool on) {
  LogState& st = State();
  st.stderrOn = on;
  ApplyConsoleLevel(st);
}

void SetConsoleVerbose(bool verbose) {
  LogState& st = State();
  st.stderrSink->verbose = verbose;
  ApplyConsoleLevel(st);
}

bool OpenLogFile(const std::string& path) {
  LogState& st = State();
  std::shared_ptr<spdlog::sinks::sink> sink;
  try {
    // A fresh file each run; the one before is kept, and a run that logs a flood stops at 5 MB
    // a file.
    sink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, 5 * 1024 * 1024, 1, true);
  } catch (const spdlog::spdlog_ex& e) {
    // The previous file sink, if there is one, is still attached here, so a failed open leaves
    // earlier file logging as it was.
    st.logger->warn("cannot write the log file {}: {}", path, e.what());
    return false;
  }
  // Pattern and level are set before add_sink, so no line reaches the file in the default format.
  // A second call replaces the earlier file rather than writing to both.
  sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
  sink->set_level(spdlog::level::debug);
  if (st.fileSink) st.fanout->remove_sink(st.fileSink);
  st.fileSink = sink;
  st.fanout->add_sink(sink);
  return true;
}

namespace detail {
NoticeScope::NoticeScope() { ++t_noticeDepth; }
NoticeScope::~NoticeScope() { --t_noticeDepth; }
}  // namespace detail

}  // namespace nz
