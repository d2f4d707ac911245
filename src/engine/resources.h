#pragma once
// Resources by path: "illust/stage/room1" finds assets/illust/stage/room1.png (or .jpg, .webp...).
// A missing resource is logged once and yields an empty one, never a crash.
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace nz {

// A loaded picture. The platform's graphics device fills in the texture; without one (tests,
// tools) only the size is known.
struct Texture {
  virtual ~Texture() = default;
  int width = 0, height = 0;
};

struct Sprite {
  std::string path;  // the resource path it was loaded by
  std::string file;  // the file on disk
  int width = 0, height = 0;
  // Nine-slice borders in pixels (left, bottom, right, top), from "<file>.border.json" if present.
  float borderL = 0, borderB = 0, borderR = 0, borderT = 0;
  std::unique_ptr<Texture> texture;
  bool Empty() const { return width == 0 || height == 0; }
};

// Loads textures from image files; the SDL platform provides one.
class IGraphicsDevice {
 public:
  virtual ~IGraphicsDevice() = default;
  virtual std::unique_ptr<Texture> LoadTexture(const std::string& file) = 0;
  // Decodes a texture's pixels now rather than at its first draw, so a picture from outside the
  // game is known to decode before it is shown. False when it does not.
  virtual bool DecodeNow(Texture& /*texture*/) { return true; }
};

class Resources {
 public:
  explicit Resources(std::string assetsDir);
  const std::string& AssetsDir() const { return _dir; }
  void SetGraphicsDevice(IGraphicsDevice* device) { _device = device; }
  // Null in runs that draw nothing (pictures made outside the assets load through it).
  IGraphicsDevice* GraphicsDevice() const { return _device; }

  // Never null: a missing picture gives an empty sprite (logged once).
  Sprite* LoadSprite(const std::string& path);
  bool SpriteExists(const std::string& path) const;
  // Text assets: "data/questionnaire" finds assets/data/questionnaire.json (or .txt).
  std::optional<std::string> LoadText(const std::string& path);
  // Settings assets: "settings/EditorSettingData" -> parsed JSON object ({} when missing or bad).
  // Each is read and parsed once: the screens that share one ask for it many times at start-up.
  nlohmann::json LoadSettings(const std::string& path);
  // A settings text as LoadSettings reads it: the object, or an empty one (logged, naming path)
  // when the text is not a JSON object.
  static nlohmann::json ParseSettings(const std::string& text, const std::string& path);
  // The file of a sound ("sound/se/kettei" -> assets/sound/se/kettei.ogg/.wav/.mp3), or "".
  std::string SoundFile(const std::string& path) const;
  // The file behind a resource path with one of these extensions, or "".
  std::string FindFile(const std::string& path, const std::vector<std::string>& exts) const;

 private:
  std::string _dir;
  IGraphicsDevice* _device = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Sprite>> _sprites;
  std::unordered_map<std::string, nlohmann::json> _settings;  // by path, once read
};

// Reads the pixel size of a PNG or JPEG file without decoding it (for runs with no renderer).
bool ReadImageSize(const std::string& file, int& width, int& height);

}  // namespace nz
