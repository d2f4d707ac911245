/*
 * Turns resource paths into files under the assets directory and loads pictures, texts, JSON
 * settings and sound file names from them. Lookups by path go through FindFile, which tries the
 * caller's extensions in order. LoadSprite and LoadSettings keep results in maps that nothing here
 * clears, so a file changed after it was loaded is not read again, while LoadText and SoundFile go
 * to disk on each call. The graphics device has to be set before a sprite's first load, or the
 * cached sprite stays without a texture.
 */
#include "engine/resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/files.h"
#include "engine/log.h"

namespace nz {

namespace fs = std::filesystem;

Resources::Resources(std::string assetsDir) : _dir(std::move(assetsDir)) {}

std::string Resources::FindFile(const std::string& path,
                                const std::vector<std::string>& exts) const {
  // Refuses ".." anywhere in the path, so even a name like "a..b" finds nothing.
  if (path.empty() || path.find("..") != std::string::npos) return "";
  for (auto& e : exts) {
    // The order of exts decides: with both room1.png and room1.jpg present, kImageExts picks the
    // .png.
    std::string f = _dir + "/" + path + e;
    std::error_code ec;
    if (fs::is_regular_file(f, ec)) return f;
  }
  return "";
}

static const std::vector<std::string> kImageExts = {".png", ".jpg", ".jpeg", ".webp", ".bmp"};

// Asks the disk and not the cache, so it can be true for a path LoadSprite has already cached as
// empty.
bool Resources::SpriteExists(const std::string& path) const {
  return !FindFile(path, kImageExts).empty();
}

Sprite* Resources::LoadSprite(const std::string& path) {
  // Failed loads are cached too, which is why a missing picture warns only on its first request.
  auto it = _sprites.find(path);
  if (it != _sprites.end()) return it->second.get();
  auto s = std::make_unique<Sprite>();
  s->path = path;
  s->file = FindFile(path, kImageExts);
  if (s->file.empty()) {
    Log().warn("resource not found: sprite \"{}\"", path);
  } else {
    if (_device) s->texture = _device->LoadTexture(s->file);
    // Without a device, or when it returns no texture, the size comes from the file header.
    // ReadImageSize knows PNG and JPEG only, so a .webp or .bmp then warns and stays 0 by 0.
    if (s->texture) {
      s->width = s->texture->width;
      s->height = s->texture->height;
    } else if (!ReadImageSize(s->file, s->width, s->height)) {
      Log().warn("resource unreadable: sprite \"{}\" ({})", path, s->file);
    }
    // Nine-slice borders sit beside the picture.
    std::string borderFile = s->file.substr(0, s->file.rfind('.')) + ".border.json";
    if (std::ifstream in{borderFile}) {
      // Parsing with exceptions off gives a discarded value for bad JSON. That is not an object,
      // so b stays null and the warning below is logged.
      auto j = nlohmann::json::parse(in, nullptr, false);
      const nlohmann::json* b = j.is_object() && j.contains("border") ? &j["border"] : nullptr;
      bool ok = b && b->is_array() && b->size() == 4 &&
                std::all_of(b->begin(), b->end(), [](auto& x) { return x.is_number(); });
      if (ok) {
        s->borderL = (*b)[0].get<float>();
        s->borderB = (*b)[1].get<float>();
        s->borderR = (*b)[2].get<float>();
        s->borderT = (*b)[3].get<float>();
      } else {
        Log().warn("sprite \"{}\": {} is not {{\"border\": [l, b, r, t]}}", path, borderFile);
      }
    }
  }
  Sprite* raw = s.get();
  // The map owns the sprite through a unique_ptr, so the returned pointer survives a rehash.
  _sprites[path] = std::move(s);
  return raw;
}

std::optional<std::string> Resources::LoadText(const std::string& path) {
  // The empty extension comes last and lets a path that already names its extension match as it
  // stands.
  std::string f = FindFile(path, {".json", ".txt", ""});
  if (f.empty()) {
    Log().warn("resource not found: text \"{}\"", path);
    return std::nullopt;
  }
  ReadFailure why = ReadFailure::None;
  auto text = ReadFile(f, kMaxSettingsFileBytes, &why);
  if (!text) {
    // Far larger than any settings text: damaged, and not worth the memory to look at.
    if (why == ReadFailure::TooLarge) {
      Log().warn("resource damaged: text \"{}\" is larger than {} bytes", path,
                 kMaxSettingsFileBytes);
    } else {
      Log().warn("resource unreadable: text \"{}\" ({})", path, f);
    }
  }
  return text;
}

nlohmann::json Resources::LoadSettings(const std::string& path) {
  if (auto it = _settings.find(path); it != _settings.end()) return it->second;
  auto text = LoadText(path);
  if (!text) return nlohmann::json::object();  // looked for again: it may yet be written
  // Text that was read but is not an object is cached as {}, so its warning is not repeated.
  return _settings.emplace(path, ParseSettings(*text, path)).first->second;
}

nlohmann::json Resources::ParseSettings(const std::string& text, const std::string& path) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    Log().warn("settings asset \"{}\" is not a JSON object", path);
    return nlohmann::json::object();
  }
  return j;
}

std::string Resources::SoundFile(const std::string& path) const {
  return FindFile(path, {".ogg", ".wav", ".mp3"});
}

bool ReadImageSize(const std::string& file, int& width, int& height) {
  std::ifstream in(file, std::ios::binary);
  unsigned char h[32] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (in.gcount() >= 24 && h[0] == 0x89 && h[1] == 'P' && h[2] == 'N' && h[3] == 'G') {
    // In a PNG the width is at byte 16 and the height at byte 20, both big-endian: 00 00 07 80
    // gives 1920.
    width = (h[16] << 24) | (h[17] << 16) | (h[18] << 8) | h[19];
    height = (h[20] << 24) | (h[21] << 16) | (h[22] << 8) | h[23];
    return true;
  }
  if (in.gcount() >= 4 && h[0] == 0xFF && h[1] == 0xD8) {
    // Walk the JPEG markers up to a start-of-frame.
    in.clear();
    // A file shorter than 32 bytes leaves the stream failed after the first read, so its state is
    // cleared before this seek to just past the two-byte start marker.
    in.seekg(2);
    while (in) {
      int m0 = in.get(), m1 = in.get();
      if (m0 != 0xFF) return false;
      int len = (in.get() << 8) | in.get();
      // C4, C8 and CC fall inside the start-of-frame range but mark other segments, which hold no
      // picture size.
      if (m1 >= 0xC0 && m1 <= 0xCF && m1 != 0xC4 && m1 != 0xC8 && m1 != 0xCC) {
        in.get();
        height = (in.get() << 8) | in.get();
        width = (in.get() << 8) | in.get();
        return in.good();
      }
      // The segment length counts its own two bytes, already read here: a length of 16 leaves 14
      // to skip.
      in.seekg(len - 2, std::ios::cur);
    }
  }
  return false;
}

}  // namespace nz
