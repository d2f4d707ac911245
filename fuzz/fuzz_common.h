#pragma once
// Shared by the fuzz targets: a silent log, so that millions of runs do not fill the terminal.
#include "engine/log.h"

namespace nz::fuzz {
inline void Quiet() {
  static bool once = [] {
    nz::SetLogToStderr(false);
    nz::Log().set_level(spdlog::level::off);
    return true;
  }();
  (void)once;
}
}  // namespace nz::fuzz
