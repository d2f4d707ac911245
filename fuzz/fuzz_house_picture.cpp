// The house ad's picture check on arbitrary bytes: it reads chunk lengths and marker lengths a
// server chose, so it must stay inside the bytes, and what it takes must have sides it allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ads/house_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nz::house::PictureInfo info;
  std::string why;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (nz::house::CheckPicture(bytes, info, why)) {
    if (info.width < 1 || info.height < 1 || info.width > nz::house::kMaxPictureSide ||
        info.height > nz::house::kMaxPictureSide || !why.empty())
      std::abort();
  } else if (why.empty()) {
    std::abort();  // a refusal always says why, for the log
  }
  return 0;
}
