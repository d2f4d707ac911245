/*
 * Turns the puzzles of the game data into annotated pictures that show where each answer region
 * lies and how far its touch target reaches. Puzzles walks the talks and gives one view per
 * puzzle, with its boxes already in canvas units, y down from the top left. RenderCanvas and
 * RenderThumbnail draw such a view through the same DrawStage, one at full canvas size and one
 * scaled down. The surface they return belongs to the caller, who can pass it to SavePng or
 * PngDataUri and must free it afterwards. Fonts are kept in one static object, opened on first use
 * and shared by all labels.
 */
#include "desk_pictures.h"

#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "content/content_check.h"
#include "content/touch_target.h"
#include "engine/resources.h"
#include "puzzle/play_layer.h"

namespace nz::desk {

namespace {

constexpr int kCanvasW = 750, kCanvasH = 1334;

// Where the puzzle screen's picture stands on the canvas, read from its layout (the view hangs
// from the top, under the header).
Box StageOnCanvas(const std::string& assetsDir) {
  // Stands in when the layout can't be read or has no usable ScrollView; the parse below is told
  // not to throw, so broken JSON ends here too.
  Box stage{0, 116, 750, 935};
  if (assetsDir.empty()) return stage;
  std::ifstream in(assetsDir + "/scenes/layers/PlayLayer.json");
  auto j = nlohmann::json::parse(in, nullptr, false);
  if (!j.is_object() || !j.contains("nodes") || !j["nodes"].is_array()) return stage;
  for (const auto& n : j["nodes"]) {
    if (n.value("name", "") != "ScrollView") continue;
    auto size = n.value("size", nlohmann::json::array());
    auto pos = n.value("pos", nlohmann::json::array());
    if (size.size() == 2 && pos.size() == 2 && size[0].is_number() && pos[1].is_number()) {
      stage.w = size[0].get<float>();
      stage.h = size[1].get<float>();
      // The layout measures x from the canvas centre and y upwards from the top edge, the box from
      // the top left corner downwards. A view of 750 x 935 at pos (0, -116) gives x = (750 - 750)
      // / 2 + 0 = 0 and y = 116.
      stage.x = (kCanvasW - stage.w) / 2 + pos[0].get<float>();
      stage.y = -pos[1].get<float>();
    }
  }
  return stage;
}

// The answer region of a talk on the canvas, as the puzzle screen fits it, and its touch target.
void FitOnCanvas(const Talk& t, const Box& stage, int pictureW, Box& region, Box& target) {
  // Scale from picture pixels to canvas units: a picture 1500 wide on a 750 wide stage gives 0.5.
  // An unknown width counts as scale 1.
  const float m = pictureW > 0 ? stage.w / static_cast<float>(pictureW) : 1.f;
  const AnswerRegionFit f = FitAnswerRegion(m, t);
  // The region's centre, measured from the picture's lower left corner, y up.
  const Rect local{static_cast<float>(f.x) - f.w / 2.f, static_cast<float>(f.y) - f.h / 2.f,
                   static_cast<float>(f.w), static_cast<float>(f.h)};
  const Rect grown = TouchTarget(local, Rect{0, 0, stage.w, stage.h}, Vec2{1, 1});
  auto toCanvas = [&](const Rect& r) {
    // Flips y: the box's top edge is the rectangle's upper edge counted down from the stage's
    // bottom. With the stage at y 116 and 935 high, a rectangle at y 100 and 50 high starts at 116
    // + 935 - 150 = 901 and ends at 951, 100 above the stage's bottom at 1051.
    return Box{stage.x + r.x, stage.y + stage.h - (r.y + r.h), r.w, r.h};
  };
  region = toCanvas(local);
  target = toCanvas(grown);
}

// The first file present wins. The CJK fonts come first because DejaVu has no glyphs for Japanese
// text; an empty result leaves the pictures without labels.
std::string FontFile() {
  for (const char* f : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                        "/usr/share/fonts/opentype/noto/NotoSansCJKjp-Regular.otf",
                        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}) {
    std::error_code ec;
    if (std::filesystem::exists(f, ec)) return f;
  }
  return {};
}

// The font and image libraries, opened on first use and closed when the checker ends.
struct Sdl {
  Sdl() {
    TTF_Init();
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  }
  // The fonts must be closed while SDL_ttf is still running, so this loop comes before TTF_Quit.
  ~Sdl() {
    for (auto& [size, f] : fonts)
      if (f) TTF_CloseFont(f);
    TTF_Quit();
    IMG_Quit();
  }
  std::vector<std::pair<int, TTF_Font*>> fonts;
};

Sdl& Libraries() {
  static Sdl sdl;
  return sdl;
}

TTF_Font* Font(int size) {
  auto& fonts = Libraries().fonts;
  for (auto& [s, f] : fonts)
    if (s == size) return f;
  std::string file = FontFile();
  TTF_Font* f = file.empty() ? nullptr : TTF_OpenFont(file.c_str(), size);
  // A failed opening is kept as null too, so a missing font is looked for once per size and not
  // again for each label.
  fonts.push_back({size, f});
  return f;
}

// Fill addresses pixels as 32-bit words with red at bit 16, green at 8 and blue at 0, so surfaces
// it draws on need this format.
SDL_Surface* NewSurface(int w, int h) {
  return SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
}

// The caller frees the result. Converting to the canvas format lets SDL_SoftStretchLinear copy it
// directly, as that call wants 32-bit surfaces of one format.
SDL_Surface* LoadPicture(const std::string& file) {
  Libraries();
  if (file.empty()) return nullptr;
  SDL_Surface* raw = IMG_Load(file.c_str());
  if (!raw) return nullptr;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  return s;
}

struct Rgba {
  uint8_t r, g, b, a;
};

// Blends a colour over a rectangle of an ARGB surface.
void Fill(SDL_Surface* s, Box b, Rgba c) {
  // Rounded outwards, so a partly covered pixel is painted whole, then clipped to the surface; a
  // box entirely outside leaves the loops empty.
  const int x0 = std::max(0, static_cast<int>(std::floor(b.x)));
  const int y0 = std::max(0, static_cast<int>(std::floor(b.y)));
  const int x1 = std::min(s->w, static_cast<int>(std::ceil(b.x + b.w)));
  const int y1 = std::min(s->h, static_cast<int>(std::ceil(b.y + b.h)));
  const float a = c.a / 255.f;
  for (int y = y0; y < y1; ++y) {
    // The pitch counts bytes and may include padding, so the row is found in bytes before the cast
    // to pixels.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = x0; x < x1; ++x) {
      uint32_t p = row[x];
      auto mix = [&](int shift, uint8_t v) {
        // With alpha 80, a = 0.314: a channel at 100 under a colour value of 230 becomes 68.6 +
        // 72.2, rounded to 141. The result is stored opaque whatever the colour's alpha.
        float o = ((p >> shift) & 0xFF) * (1 - a) + v * a;
        return static_cast<uint32_t>(std::lround(o)) << shift;
      };
      row[x] = 0xFF000000u | mix(16, c.r) | mix(8, c.g) | mix(0, c.b);
    }
  }
}

// The strips lie outside the box, so its inside stays visible. The top and bottom ones are longer
// by t at each end to fill the corners.
void Outline(SDL_Surface* s, Box b, Rgba c, float t) {
  Fill(s, {b.x - t, b.y - t, b.w + 2 * t, t}, c);
  Fill(s, {b.x - t, b.y + b.h, b.w + 2 * t, t}, c);
  Fill(s, {b.x - t, b.y, t, b.h}, c);
  Fill(s, {b.x + b.w, b.y, t, b.h}, c);
}

// A dashed outline, for what only the finger sees.
void Dashed(SDL_Surface* s, Box b, Rgba c, float t) {
  const float dash = 10;
  for (float x = b.x; x < b.x + b.w; x += 2 * dash) {
    // The last dash is cut at the edge: on a side of 45 the dashes start at 0, 20 and 40, and the
    // third is 5 long.
    float w = std::min(dash, b.x + b.w - x);
    Fill(s, {x, b.y - t, w, t}, c);
    Fill(s, {x, b.y + b.h, w, t}, c);
  }
  for (float y = b.y; y < b.y + b.h; y += 2 * dash) {
    float h = std::min(dash, b.y + b.h - y);
    Fill(s, {b.x - t, y, t, h}, c);
    Fill(s, {b.x + b.w, y, t, h}, c);
  }
}

// A wrap above 0 is the line width in pixels and also makes line breaks in the text count. With
// backed, a translucent dark plate goes under the text to keep it readable on a picture.
void Label(SDL_Surface* s, const std::string& text, int x, int y, int size, SDL_Color c,
           int wrap = 0, bool backed = false) {
  TTF_Font* f = Font(size);
  if (!f || text.empty()) return;
  SDL_Surface* t = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), c, wrap)
                            : TTF_RenderUTF8_Blended(f, text.c_str(), c);
  if (!t) return;
  if (backed) Fill(s, {x - 3.f, y - 1.f, t->w + 6.f, t->h + 2.f}, {0, 0, 0, 170});
  SDL_Rect dst{x, y, t->w, t->h};
  SDL_BlitSurface(t, nullptr, s, &dst);
  SDL_FreeSurface(t);
}

std::string Base64(const uint8_t* data, size_t n) {
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((n + 2) / 3 * 4);
  // Three bytes become four characters, and a short last group is padded with '='. Four bytes give
  // eight characters ending in "==", since the second group holds a single byte.
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = data[i] << 16;
    if (i + 1 < n) v |= data[i + 1] << 8;
    if (i + 2 < n) v |= data[i + 2];
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += i + 1 < n ? k[(v >> 6) & 63] : '=';
    out += i + 2 < n ? k[v & 63] : '=';
  }
  return out;
}

// The caption in RenderCanvas calls these red, yellow and blue; change the two together.
const Rgba kRegion{230, 40, 40, 255}, kTarget{255, 210, 0, 255}, kOther{0, 200, 255, 255};

// The picture and its regions drawn onto surface s at the stage box's place, moved by (dx, dy).
void DrawStage(SDL_Surface* s, const PuzzleView& v, float dx, float dy) {
  auto at = [&](Box b) { return Box{b.x + dx, b.y + dy, b.w, b.h}; };
  const Box stage = at(v.stage);
  SDL_Rect dst{static_cast<int>(stage.x), static_cast<int>(stage.y), static_cast<int>(stage.w),
               static_cast<int>(stage.h)};
  // The picture is stretched to fill the stage box whatever its own proportions. A puzzle whose
  // file is missing or unreadable gets a plain panel with the name, and its regions are still
  // drawn.
  if (SDL_Surface* pic = LoadPicture(v.file)) {
    SDL_SoftStretchLinear(pic, nullptr, s, &dst);
    SDL_FreeSurface(pic);
  } else {
    Fill(s, stage, {90, 30, 30, 255});
    Label(s, v.illust + ": not in the assets", dst.x + 20, dst.y + 20, 26, {255, 255, 255, 255});
  }
  // Neighbours go first, then the touch target, then the region, so the puzzle's own answer ends
  // up on top where they overlap.
  for (const auto& o : v.others) {
    Outline(s, at(o.box), kOther, 2);
    Label(s, o.label, static_cast<int>(o.box.x + dx + 4), static_cast<int>(o.box.y + dy + 3), 18,
          {0, 220, 255, 255}, 0, true);
  }
  // A target no larger than the region would only repeat its outline, so it is left out.
  if (v.target.w > v.region.w || v.target.h > v.region.h) {
    Fill(s, at(v.target), {kTarget.r, kTarget.g, kTarget.b, 50});
    Dashed(s, at(v.target), kTarget, 3);
  }
  Fill(s, at(v.region), {kRegion.r, kRegion.g, kRegion.b, 80});
  Outline(s, at(v.region), kRegion, 3);
}

}  // namespace

// Indices count from 0, places from 1: chapter 0, section 2, talk 4 reads "1-3-5".
std::string PuzzleView::Place() const {
  return std::to_string(chapter + 1) + "-" + std::to_string(section + 1) + "-" +
         std::to_string(talk + 1);
}

std::string PuzzleView::FileName() const {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is kept. The
  // place in front keeps puzzles on one picture from overwriting each other's files.
  std::string name = illust.substr(illust.rfind('/') + 1);
  return Place() + "_" + (name.empty() ? "puzzle" : name) + ".png";
}

std::vector<PuzzleView> Puzzles(const RemoteData& data, const std::string& assetsDir) {
  std::vector<PuzzleView> out;
  const Box stage = StageOnCanvas(assetsDir);
  std::unique_ptr<Resources> res;
  if (!assetsDir.empty()) res = std::make_unique<Resources>(assetsDir);
  std::string last;  // a puzzle without "illust" keeps the picture before it
  const auto& chapters = data.Chapters();
  for (size_t c = 0; c < chapters.size(); ++c)
    for (size_t s = 0; s < chapters[c].Sections.size(); ++s)
      for (size_t t = 0; t < chapters[c].Sections[s].Talks.size(); ++t) {
        const Talk& k = chapters[c].Sections[s].Talks[t];
        // Done before the type test, because a talk that is no puzzle can also set the picture a
        // later puzzle keeps. The picture carries over section and chapter borders as well.
        if (k.Illust && !k.Illust->empty()) last = IllustPath(k);
        if (k.Type != "etoki") continue;
        PuzzleView v;
        v.chapter = static_cast<int>(c);
        v.section = static_cast<int>(s);
        v.talk = static_cast<int>(t);
        // A pointer to the talk itself, which RenderCanvas reads later: the game data must stay
        // alive and unchanged while the views are in use.
        v.puzzle = &k;
        v.illust = last;
        v.stage = stage;
        if (res && !last.empty()) {
          v.file = res->FindFile(last, {".png", ".jpg", ".jpeg", ".webp", ".bmp"});
          if (!v.file.empty()) ReadImageSize(v.file, v.pictureW, v.pictureH);
        }
        // When the picture's width isn't known, the stage's own width is passed, which makes the
        // scale 1.
        FitOnCanvas(k, stage, v.pictureW > 0 ? v.pictureW : static_cast<int>(stage.w), v.region,
                    v.target);
        out.push_back(std::move(v));
      }
  // Needs a second pass, since a puzzle can share its picture with one found later. Three puzzles
  // on one picture each list the other two; puzzles with no picture name are not matched with each
  // other.
  for (auto& v : out)
    for (const auto& o : out)
      if (&o != &v && o.illust == v.illust && !v.illust.empty())
        v.others.push_back({o.region, o.Place()});
  return out;
}

SDL_Surface* RenderCanvas(const PuzzleView& v) {
  SDL_Surface* s = NewSurface(kCanvasW, kCanvasH);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 24, 24, 28));
  // The header and the bar the buttons sit on: not drawn here, only where they are.
  Fill(s, {0, 0, static_cast<float>(kCanvasW), v.stage.y}, {48, 48, 56, 255});
  Label(s, "(header)", 20, static_cast<int>(v.stage.y / 2) - 14, 22, {150, 150, 160, 255});
  DrawStage(s, v, 0, 0);
  const Talk& k = *v.puzzle;
  // Halves in whole numbers: an answer 101 wide at x 300 is written as 250..350.
  const int a = k.AnswerW / 2, b = k.AnswerH / 2;
  auto num = [](float f) { return std::to_string(static_cast<int>(std::lround(f))); };
  std::string lines =
      v.Place() + "  " + v.illust + "  (" + std::to_string(v.pictureW) + " x " +
      std::to_string(v.pictureH) + ")\n" + k.Question + "\n" +
      "answer region (red): x " + std::to_string(k.AnswerX - a) + ".." +
      std::to_string(k.AnswerX + a) + ", y " + std::to_string(k.AnswerY - b) + ".." +
      std::to_string(k.AnswerY + b) + " of the picture, " + num(v.region.w) + " x " +
      num(v.region.h) + " on screen\n" + "touch target (yellow): " + num(v.target.w) + " x " +
      num(v.target.h) + " on screen (a fingertip is " +
      std::to_string(static_cast<int>(kMinTouchTarget)) + ")\n" +
      (v.others.empty() ? std::string("no other puzzle on this picture")
                        : "other puzzles on this picture (blue): " +
                              std::to_string(v.others.size()));
  // Starts 24 below the stage and wraps at 702, which leaves a margin of 24 on both sides.
  Label(s, lines, 24, static_cast<int>(v.stage.y + v.stage.h) + 24, 22, {235, 235, 235, 255},
        kCanvasW - 48);
  return s;
}

SDL_Surface* RenderThumbnail(const PuzzleView& v, int width) {
  SDL_Surface* full = NewSurface(static_cast<int>(v.stage.w), static_cast<int>(v.stage.h));
  if (!full) return nullptr;
  SDL_FillRect(full, nullptr, SDL_MapRGB(full->format, 24, 24, 28));
  // Moves the stage's corner to (0, 0), as this surface holds the stage alone. Drawing at full
  // size first makes outlines and labels shrink along with the picture.
  DrawStage(full, v, -v.stage.x, -v.stage.y);
  // Keeps the stage's proportions: 750 x 935 at width 150 gives a height of 187. At least 1, so
  // that a surface can be made.
  const int height = std::max(1, static_cast<int>(std::lround(v.stage.h * width / v.stage.w)));
  SDL_Surface* small = NewSurface(width, height);
  if (small) SDL_SoftStretchLinear(full, nullptr, small, nullptr);
  SDL_FreeSurface(full);
  return small;
}

std::string PngDataUri(SDL_Surface* s) {
  if (!s) return {};
  // The memory stream can't grow, so the buffer must hold the whole PNG, which for pixels that
  // hardly compress can exceed the raw size. Hence a tenth more and 4096 on top: 150 x 187 is
  // 112200 raw bytes and gets 127516.
  std::vector<uint8_t> buf(static_cast<size_t>(s->w) * s->h * 4 * 11 / 10 + 4096);
  SDL_RWops* rw = SDL_RWFromMem(buf.data(), static_cast<int>(buf.size()));
  if (!rw) return {};
  int ok = IMG_SavePNG_RW(s, rw, 0);
  // The write position is the PNG's length and has to be read before the stream is closed; the 0
  // passed to the save call keeps the stream open until then.
  Sint64 n = SDL_RWtell(rw);
  SDL_RWclose(rw);
  if (ok != 0 || n <= 0) return {};
  return "data:image/png;base64," + Base64(buf.data(), static_cast<size_t>(n));
}

// A null surface gives false, so a failed render can be passed straight in.
bool SavePng(SDL_Surface* s, const std::string& file) { return s && IMG_SavePNG(s, file.c_str()) == 0; }

}  // namespace nz::desk
