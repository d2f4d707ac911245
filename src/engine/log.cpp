#include "engine/log.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>

namespace nz {

namespace {

struct LogState {
  std::shared_ptr<spdlog::sinks::dist_sink_mt> fanout;
  std::shared_ptr<spdlog::sinks::stderr_sink_mt> stderrSink;
  std::shared_ptr<spdlog::logger> logger;
};

// Built once and never torn down: components log from their destructors during shutdown, and
// a logger destroyed before them would be a use after free.
LogState& State() {
  static LogState* state = [] {
    auto* s = new LogState;
    s->fanout = std::make_shared<spdlog::sinks::dist_sink_mt>();
    s->stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    s->stderrSink->set_level(spdlog::level::info);
    s->fanout->add_sink(s->stderrSink);
    s->logger = std::make_shared<spdlog::logger>("nazotoki", s->fanout);
    s->logger->set_pattern("[%H:%M:%S.%e] [%l] %v");
    // Debug lines reach captures (tests, trace) while stderr shows info and above.
    s->logger->set_level(spdlog::level::debug);
    s->logger->flush_on(spdlog::level::warn);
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
  template <typename F>
  auto With(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(lines);
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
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

LogCapture::~LogCapture() { State().fanout->remove_sink(_sink); }

std::vector<std::string> LogCapture::Lines() const { return _sink->Snapshot(); }

bool LogCapture::Contains(const std::string& text) const { return Count(text) > 0; }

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

void SetLogToStderr(bool on) {
  State().stderrSink->set_level(on ? spdlog::level::info : spdlog::level::off);
}

}  // namespace nz
