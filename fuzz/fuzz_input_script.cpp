// The headless input script (JSON lines): any text parses or is refused with its line, never a
// crash; parsed actions keep their times in order of the file's lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/headless/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nz::fuzz::Quiet();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<nz::headless::ScriptAction> actions;
  std::string error;
  if (!nz::headless::ParseInputScript(text, &actions, &error)) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();  // a refusal names its line
    return 0;
  }
  int lastLine = 0;
  for (const auto& a : actions) {
    if (a.line <= lastLine) __builtin_trap();
    lastLine = a.line;
    if (!(a.t == a.t)) __builtin_trap();  // no NaN time reaches the player
  }
  return 0;
}
