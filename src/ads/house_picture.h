#pragma once
// The house ad's picture comes from a server the game does not control: before it goes anywhere
// near the texture loader its bytes must be a whole PNG or JPEG of a size a phone can show.
#include <string>
#include <string_view>

namespace nz::house {

// The largest picture side the ad will show (a phone screen is 750 x 1334 here); a bigger one is
// most likely meant to exhaust memory when decoded.
inline constexpr int kMaxPictureSide = 4096;

struct PictureInfo {
  int width = 0, height = 0;
  const char* extension = "";  // ".png" or ".jpg"
};

// True when bytes hold a complete PNG (every chunk's checksum right, IHDR first with a colour
// type, bit depth and methods that exist, a palette when it needs one, image data that starts as
// a zlib stream, IEND last) or a complete JPEG (start, a frame header, a scan, end marker) whose
// sides are 1 to kMaxPictureSide pixels. Otherwise false with why (for the log). Whether the
// pixels decode is only known by decoding them: the ad does that before it is shown.
bool CheckPicture(std::string_view bytes, PictureInfo& info, std::string& why);

}  // namespace nz::house
