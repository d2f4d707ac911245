/*
 * Judges from the bytes alone whether a picture is a complete PNG or JPEG, and reads its size
 * without decompressing a pixel. CheckPicture chooses by signature between two walkers, which step
 * through PNG chunks or JPEG segments and test each length against the bytes left before relying
 * on it. A refusal fills why, and info may then be half filled, so it counts only after true.
 */
#include "ads/house_picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace nz::house {

namespace {

// The caller makes sure that four bytes are there. Each passes through uint8_t because a signed
// char would spread its sign bit: 00 00 02 EE gives 750.
uint32_t Be32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
uint32_t Be16(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 8) | uint32_t(uint8_t(b[at + 1]));
}

uint32_t Crc32(std::string_view data) {
  // Built once, on the first call: entry n is the remainder of the byte n after eight shifts with
  // PNG's CRC-32 polynomial.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (char ch : data) c = table[(c ^ uint8_t(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

bool SidesOk(uint32_t w, uint32_t h, std::string& why) {
  if (w == 0 || h == 0) {
    why = "the picture has no pixels";
    return false;
  }
  // Compared while still unsigned, so a huge side cannot turn negative when the callers convert it
  // to int. 4096 passes, 4097 does not.
  if (w > uint32_t(kMaxPictureSide) || h > uint32_t(kMaxPictureSide)) {
    why = "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
          " pixels, more than " + std::to_string(kMaxPictureSide) + " a side";
    return false;
  }
  return true;
}

// The header's fields a decoder accepts: the bit depths each colour type allows, and the only
// compression and filter methods there are.
bool PngHeaderOk(std::string_view ihdr, bool& palette, std::string& why) {
  // Reads up to byte 12, so the caller must have checked the length of 13. Colour type 6 at 8 bits
  // passes; type 3 at 16 does not.
  const uint8_t depth = uint8_t(ihdr[8]), colour = uint8_t(ihdr[9]);
  const bool depthOk = [&] {
    switch (colour) {
      case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
      case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
      case 2: case 4: case 6: return depth == 8 || depth == 16;
      default: return false;
    }
  }();
  if (!depthOk) {
    why = "the PNG's header names colour type " + std::to_string(colour) + " at " +
          std::to_string(depth) + " bits, which no picture has";
    return false;
  }
  if (ihdr[10] != 0 || ihdr[11] != 0 || uint8_t(ihdr[12]) > 1) {
    why = "the PNG's header names a compression, filter or interlace method there is not";
    return false;
  }
  palette = colour == 3;
  return true;
}

// The image data is one zlib stream: its first two bytes say deflate with a window a decoder
// takes, and check each other.
bool ZlibHeaderOk(uint8_t cmf, uint8_t flg) {
  // For 78 9C the low four bits are 8, the window field is 7, the preset dictionary bit is clear
  // and 0x789C = 30876 = 31 x 996.
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 &&
         ((uint32_t(cmf) << 8) | flg) % 31 == 0;
}

bool CheckPng(std::string_view b, PictureInfo& info, std::string& why) {
  size_t at = 8;
  bool first = true, sawData = false, palette = false, sawPalette = false;
  std::string zlibStart;  // the first two bytes of the image data, which may span chunks
  // 12 bytes are the length, type and checksum that even an empty chunk has.
  while (at + 12 <= b.size()) {
    uint32_t len = Be32(b, at);
    // Written as a subtraction, which cannot wrap because the loop has made sure of 12 bytes;
    // adding a huge len to at could.
    if (len > b.size() - at - 12) break;  // runs past the end: cut short
    std::string_view type = b.substr(at + 4, 4);
    uint32_t crc = Be32(b, at + 8 + len);
    // The checksum covers the type and the data, but not the length.
    if (Crc32(b.substr(at + 4, 4 + len)) != crc) {
      why = "a PNG chunk is damaged";
      return false;
    }
    if (first) {
      if (type != "IHDR" || len != 13) {
        why = "the PNG does not begin with its header";
        return false;
      }
      uint32_t w = Be32(b, at + 8), h = Be32(b, at + 12);
      if (!SidesOk(w, h, why)) return false;
      if (!PngHeaderOk(b.substr(at + 8, 13), palette, why)) return false;
      info.width = int(w);
      info.height = int(h);
      first = false;
    } else if (type == "PLTE") {
      sawPalette = true;
    } else if (type == "IDAT") {
      sawData = true;
      // A first chunk with one byte of data leaves the second byte to the next chunk.
      if (zlibStart.size() < 2) zlibStart += b.substr(at + 8, std::min<size_t>(len, 2 - zlibStart.size()));
    } else if (type == "IEND") {
      if (!sawData) {
        why = "the PNG holds no image data";
        return false;
      }
      if (zlibStart.size() < 2 || !ZlibHeaderOk(uint8_t(zlibStart[0]), uint8_t(zlibStart[1]))) {
        why = "the PNG's image data is not a zlib stream";
        return false;
      }
      if (palette && !sawPalette) {
        why = "the PNG has colours from a palette but no palette";
        return false;
      }
      info.extension = ".png";
      // Bytes after IEND are not looked at.
      return true;
    }
    at += 12 + len;
  }
  why = "the PNG is cut short";
  return false;
}

bool CheckJpeg(std::string_view b, PictureInfo& info, std::string& why) {
  size_t at = 2;
  bool sawFrame = false, sawScan = false;
  while (at + 2 <= b.size()) {
    if (uint8_t(b[at]) != 0xFF) {
      why = "the JPEG's markers are damaged";
      return false;
    }
    uint8_t m = uint8_t(b[at + 1]);
    // Steps one byte only, as the second FF may itself begin the marker.
    if (m == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (m == 0xD9) {
      if (!sawFrame) break;
      if (!sawScan) {
        why = "the JPEG has no scan data";
        return false;
      }
      info.extension = ".jpg";
      return true;
    }
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD8)) {  // markers without a length
      at += 2;
      continue;
    }
    if (at + 4 > b.size()) break;
    uint32_t len = Be16(b, at + 2);
    // The length counts its own two bytes but not the marker's two.
    if (len < 2 || at + 2 + len > b.size()) break;
    // C4, C8 and CC lie in the frame range but are not frame headers.
    bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      // Eight bytes reach past the height at offset 5 and the width at offset 7, so both reads
      // stay inside the segment.
      if (len < 8) break;
      uint32_t h = Be16(b, at + 5), w = Be16(b, at + 7);
      if (!SidesOk(w, h, why)) return false;
      info.width = int(w);
      info.height = int(h);
      sawFrame = true;
    }
    at += 2 + len;
    if (m == 0xDA) {
      if (!sawFrame) break;
      sawScan = true;
      // The scan runs to the next marker that is neither a stuffed byte nor a restart.
      while (at + 1 < b.size()) {
        if (uint8_t(b[at]) == 0xFF) {
          uint8_t n = uint8_t(b[at + 1]);
          if (n != 0x00 && !(n >= 0xD0 && n <= 0xD7)) break;
        }
        ++at;
      }
    }
  }
  why = sawFrame ? "the JPEG is cut short" : "the JPEG has no frame header";
  return false;
}

}  // namespace

bool CheckPicture(std::string_view bytes, PictureInfo& info, std::string& why) {
  // Cleared first, so that nothing from an earlier picture survives a refusal.
  info = {};
  static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
  if (bytes.substr(0, 8) == kPng) return CheckPng(bytes, info, why);
  if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 &&
      uint8_t(bytes[2]) == 0xFF)
    return CheckJpeg(bytes, info, why);
  why = bytes.empty() ? "the picture is empty" : "the picture is neither a PNG nor a JPEG";
  return false;
}

}  // namespace nz::house
