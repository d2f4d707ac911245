// The headless input script (JSON lines): any text parses or is refused with its line, never a
// crash; parsed actions come out in time order.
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
  // Actions come out in time order (lines with the same time in file order), each from a line.
  double lastT = -1e300;
  for (const auto& a : actions) {
    if (a.line <= 0 || !(a.t == a.t) || a.t < lastT) __builtin_trap();
    lastT = a.t;
  }
  return 0;
}
