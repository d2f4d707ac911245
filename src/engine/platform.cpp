#include "engine/platform.h"

#include <algorithm>
#include <cctype>

namespace nz {

bool IsOpenableUrl(const std::string& url) {
  std::string lower = url;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;  // no control characters smuggled to the opener
  return lower.starts_with("http://") || lower.starts_with("https://") ||
         lower.starts_with("mailto:");
}

}  // namespace nz
