// The platform's demo scene: one screen of the kinds of things the game draws, with pictures
// painted by code so it runs from any folder.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/node.h"
#include "engine/ui.h"
#include "platform/sdl/sdl_internal.h"

namespace nz::sdl {

namespace {

// Owns the demo's painted pictures for as long as the demo's nodes live.
class DemoPictures : public Component {
  NZ_COMPONENT(DemoPictures)
 public:
  // Held by pointer so that growth of the vector leaves each Sprite where it is: the raw pointers
  // given out by Keep stay good until this component goes.
  std::vector<std::unique_ptr<Sprite>> sprites;
};

// A canvas in memory, one 32-bit ARGB value a pixel with colour not multiplied by alpha. It starts
// fully transparent, and the pictures treat row 0 as the top.
struct Painter {
  int w, h;
  std::vector<uint32_t> px;
  Painter(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * h_, 0) {}
  // Clamps each channel, then rounds it to a byte with alpha highest: (1, 0.5, 0, 1) gives
  // 0xFFFF8000, as 127.5 rounds to 128.
  static uint32_t Pack(float r, float g, float b, float a) {
    auto c = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.f, 1.f) * 255)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
  }
  // Source-over blend of a colour with coverage a.
  void Blend(int x, int y, float r, float g, float b, float a) {
    // Pixels off the canvas are dropped, so shapes may run over its edges without checks of their
    // own.
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    uint32_t& d = px[size_t(y) * w + x];
    float da = (d >> 24) / 255.f, dr = ((d >> 16) & 255) / 255.f, dg = ((d >> 8) & 255) / 255.f,
          db = (d & 255) / 255.f;
    float oa = a + da * (1 - a);
    if (oa <= 0) return;
    // The sum is divided by the new alpha because stored colour is not premultiplied. White at 0.5
    // over opaque black gives alpha 1 and grey 0.5; over an empty pixel it gives alpha 0.5 and
    // colour still 1.
    auto mix = [&](float s, float dc) { return (s * a + dc * da * (1 - a)) / oa; };
    d = Pack(mix(r, dr), mix(g, dg), mix(b, db), oa);
  }
  // Signed distance to a rounded rectangle, negative inside.
  static float RoundRectDist(float x, float y, float x0, float y0, float x1, float y1, float rad) {
    // Clamping finds the nearest point of the rectangle shrunk by rad, and the distance to it less
    // rad is the answer. For a 48 pixel square with rad 14.4, the point (0.5, 24) is 13.9 from
    // that core, so the result is -0.5. Twice rad must not exceed either side, or the clamp's
    // limits would cross.
    float cx = std::clamp(x, x0 + rad, x1 - rad), cy = std::clamp(y, y0 + rad, y1 - rad);
    return std::hypot(x - cx, y - cy) - rad;
  }
  template <class F>
  void Each(F f) {
    // Passes the whole pixel position for Blend and the pixel's centre for distance sums.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) f(x, y, x + 0.5f, y + 0.5f);
  }
};

// Turns the painted pixels into a sprite owned by pics and returns a plain pointer for the images
// to use. A border above zero is for sliced images, whose corners must keep their size.
Sprite* Keep(DemoPictures* pics, const std::string& name, Painter& p, float border = 0) {
  auto s = std::make_unique<Sprite>();
  s->path = "demo/" + name;
  s->width = p.w;
  s->height = p.h;
  s->borderL = s->borderB = s->borderR = s->borderT = border;
  s->texture = TextureFromPixels(p.w, p.h, p.px.data());
  pics->sprites.push_back(std::move(s));
  return pics->sprites.back().get();
}

// A study at dusk: wall, a rainy window, a floor.
void PaintBackground(Painter& p) {
  p.Each([&](int x, int y, float, float fy) {
    float t = fy / p.h;
    float r = 0.16f + 0.30f * t, g = 0.13f + 0.16f * t, b = 0.22f + 0.08f * t;
    // The commas put all three assignments under the one if.
    if (t > 0.72f) r *= 0.55f, g *= 0.5f, b *= 0.5f;  // the floor
    p.Blend(x, y, r, g, b, 1);
  });
  // The window: night sky, with rain.
  int wx0 = p.w * 18 / 100, wx1 = p.w * 82 / 100, wy0 = p.h * 12 / 100, wy1 = p.h * 46 / 100;
  // The bounds are whole percentages of the canvas with the far edge left out: at 750 by 1334 the
  // panes cover x 135 to 614 and y 160 to 612.
  for (int y = wy0; y < wy1; ++y)
    for (int x = wx0; x < wx1; ++x) {
      float t = float(y - wy0) / (wy1 - wy0);
      p.Blend(x, y, 0.08f + 0.1f * t, 0.12f + 0.12f * t, 0.28f + 0.15f * t, 1);
      // A fixed pattern in place of random drops, so each run paints the same rain. One pixel in
      // 53 along a row is lit, and the hits repeat 3 pixels left for every 7 rows down, which
      // reads as slanting streaks.
      if (((x * 7 + y * 3) % 53) == 0) p.Blend(x, y, 0.7f, 0.8f, 1, 0.5f);
    }
  for (int y = wy0 - 6; y < wy1 + 6; ++y)
    for (int x = wx0 - 6; x < wx1 + 6; ++x) {
      // The frame reaches 6 pixels beyond the panes, with two crossing bars 5 pixels thick. It is
      // painted after the panes so that it covers the rain.
      bool frame = x < wx0 || x >= wx1 || y < wy0 || y >= wy1 ||
                   std::abs(x - (wx0 + wx1) / 2) < 3 || std::abs(y - (wy0 + wy1) / 2) < 3;
      if (frame) p.Blend(x, y, 0.35f, 0.24f, 0.16f, 1);
    }
  // A clock on the wall, stopped at a quarter past three.
  float cx = p.w * 0.5f, cy = p.h * 0.58f, rad = p.w * 0.09f;
  p.Each([&](int x, int y, float fx, float fy) {
    float d = std::hypot(fx - cx, fy - cy);
    // The face fades out over the last pixel: at rad + 0.25 the coverage is 0.75.
    if (d < rad + 1) p.Blend(x, y, 0.93f, 0.9f, 0.8f, std::clamp(rad + 1 - d, 0.f, 1.f));
    if (std::abs(d - rad) < 2.5f) p.Blend(x, y, 0.4f, 0.28f, 0.15f, 1);
  });
  // Stamps a thick line outward from the clock's centre; angle 0 points along +x. Half-pixel steps
  // leave no holes, and hitting a pixel twice changes nothing because the colour is opaque.
  auto hand = [&](float ang, float len, float width) {
    for (float s = 0; s < len; s += 0.5f)
      for (float o = -width; o <= width; o += 0.5f) {
        float x = cx + std::cos(ang) * s - std::sin(ang) * o;
        float y = cy + std::sin(ang) * s + std::cos(ang) * o;
        p.Blend(int(x), int(y), 0.1f, 0.1f, 0.1f, 1);
      }
  };
  hand(-0.3f, rad * 0.55f, 1.5f);  // hour: just past three
  hand(0.0f, rad * 0.85f, 1.0f);   // minute: fifteen
}

// A girl detective in soft colours: long dark hair, a camel coat.
void PaintCharacter(Painter& p) {
  float w = float(p.w), h = float(p.h), cx = w / 2;
  // Turns a signed distance into coverage across a one-pixel edge: -0.5 gives 1, 0 gives 0.5 and
  // 0.5 gives 0.
  auto cover = [](float d) { return std::clamp(0.5f - d, 0.f, 1.f); };
  // Every part is blended in one pass over the pixels, so the order of the Blend calls is the
  // depth: hair, neck, coat, collar, face, fringe, then eyes and mouth.
  p.Each([&](int x, int y, float fx, float fy) {
    // Hair behind the head, falling to the shoulders.
    float dBack =
        std::max(std::hypot((fx - cx) / 1.05f, fy - h * 0.2f) - w * 0.2f, -(h * 0.2f - fy) - 1e3f);
    // The larger of two slab distances makes a box. The smaller of box and round head then joins
    // them into one shape, blended once so that no seam shows.
    float dFall = std::max(std::abs(fx - cx) - w * 0.21f, std::abs(fy - h * 0.29f) - h * 0.09f);
    p.Blend(x, y, 0.16f, 0.11f, 0.14f, cover(std::min(dBack, dFall)));
    // Neck.
    float dn = std::max(std::abs(fx - cx) - w * 0.05f, std::abs(fy - h * 0.31f) - h * 0.04f);
    p.Blend(x, y, 0.96f, 0.82f, 0.72f, cover(dn));
    // Coat: a trapezoid from the shoulders down, with a collar.
    float top = h * 0.34f;
    if (fy > top) {
      // Half the coat's width grows from 0.2 to 0.44 of the canvas, 92 to about 202 pixels at
      // width 460. The square root spreads the shoulders early: a quarter of the way down, half
      // the widening is done. The test on fy keeps its argument positive.
      float half = w * (0.2f + 0.24f * std::sqrt((fy - top) / (h - top)));
      p.Blend(x, y, 0.62f, 0.46f, 0.32f, cover(std::abs(fx - cx) - half));
      // Negative within a wedge that opens downward. Its sign is flipped for cover, so the light
      // cloth lies outside the wedge: 50 pixels below the shoulders the middle 30 pixels on either
      // side stay coat. Multiplying by the second coverage keeps the cloth 3 pixels inside the
      // coat's edge.
      float collar = std::abs(fx - cx) - (fy - top) * 0.6f;
      if (fy < top + h * 0.12f)
        p.Blend(x, y, 0.95f, 0.95f, 0.92f,
                cover(-collar) * cover(std::abs(fx - cx) - half + 3) * 0.9f);
    }
    // Face.
    float df = std::hypot((fx - cx) / 0.85f, fy - h * 0.215f) - w * 0.15f;
    p.Blend(x, y, 0.99f, 0.88f, 0.79f, cover(df));
    // Fringe over the forehead.
    float dFr = std::max(std::hypot(fx - cx, fy - h * 0.19f) - w * 0.19f,
                         fy - h * 0.19f + 4 * std::abs(std::sin((fx - cx) * 0.12f)));
    // The larger distance keeps only the part of a disc that lies above a line, and the sine lifts
    // that line by up to 4 pixels to give the hair a rippled edge.
    p.Blend(x, y, 0.16f, 0.11f, 0.14f, cover(dFr));
    // Eyes and a small mouth.
    for (float ex : {cx - w * 0.06f, cx + w * 0.06f}) {
      // Scaling y by 0.75 makes the eye a third taller than wide: about 10 by 13.5 pixels in
      // radius at width 460.
      float de = std::hypot(fx - ex, (fy - h * 0.225f) * 0.75f) - w * 0.022f;
      p.Blend(x, y, 0.25f, 0.18f, 0.32f, cover(de));
    }
    float dm = std::max(std::abs(fx - cx) - w * 0.025f, std::abs(fy - h * 0.262f) - 0.8f);
    p.Blend(x, y, 0.75f, 0.4f, 0.4f, cover(dm));
  });
}

// A rounded panel: translucent dark fill, a light rim. Corners of radius r within border b.
void PaintPanel(Painter& p, float fr, float fg, float fb, float fa, float rimA) {
  float rad = p.w * 0.3f;
  p.Each([&](int x, int y, float fx, float fy) {
    float d = Painter::RoundRectDist(fx, fy, 0, 0, float(p.w), float(p.h), rad);
    float inside = std::clamp(-d, 0.f, 1.f);
    p.Blend(x, y, fr, fg, fb, fa * inside);
    // The rim peaks 3 pixels inside the edge, is full within half a pixel of that and is gone at
    // 1.5, so it spans distances -4.5 to -1.5.
    float rim = std::clamp(1.5f - std::abs(d + 3), 0.f, 1.f);
    p.Blend(x, y, 1, 1, 1, rimA * rim);
  });
}

// Creates a child and places it in one call. Nodes that stretch with their parent pass anchors {0,
// 0} to {1, 1}, and their size is then the difference from the parent: zero fills it, a negative
// size leaves a margin.
Node* Make(Node* parent, const char* name, Vec2 amin, Vec2 amax, Vec2 pivot, Vec2 pos, Vec2 size) {
  Node* n = parent->CreateChild(name);
  n->SetAnchors(amin, amax);
  n->SetPivot(pivot);
  n->SetAnchoredPosition(pos);
  n->SetSizeDelta(size);
  return n;
}

Text* AddText(Node* n, const std::string& text, int size, Text::Align align, Color c) {
  auto* t = n->AddComponent<Text>();
  // Labels take no part in hit tests, so the text on a button does not get in the way of the
  // button.
  t->raycastTarget = false;
  t->text = text;
  t->fontSize = size;
  t->alignment = align;
  t->color = c;
  return t;
}

}  // namespace

Node* BuildDemoScene(Scene& scene) {
  Node* root = Make(scene.Root(), "Demo", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  // The sprites hang on the demo's root, so they live as long as the nodes below it that point to
  // them.
  auto* pics = root->AddComponent<DemoPictures>();

  Painter bg(750, 1334), chara(460, 920), panel(48, 48), button(48, 48), namePlate(48, 48);
  PaintBackground(bg);
  PaintCharacter(chara);
  PaintPanel(panel, 0.05f, 0.06f, 0.12f, 0.82f, 0.85f);
  PaintPanel(button, 0.92f, 0.55f, 0.2f, 1.f, 0.9f);
  PaintPanel(namePlate, 0.45f, 0.2f, 0.3f, 0.95f, 0.7f);
  Sprite* sBg = Keep(pics, "background", bg);
  Sprite* sChara = Keep(pics, "character", chara);
  // A border of 16 in a 48 pixel picture holds the whole corner, whose radius is 14.4, and leaves
  // 16 pixels in the middle to stretch.
  Sprite* sPanel = Keep(pics, "panel", panel, 16);
  Sprite* sButton = Keep(pics, "button", button, 16);
  Sprite* sName = Keep(pics, "nameplate", namePlate, 16);

  Node* back = Make(root, "Background", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  back->AddComponent<Image>()->sprite = sBg;

  Node* chara_ =
      Make(root, "Character", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -150}, {460, 920});
  auto* ci = chara_->AddComponent<Image>();
  ci->sprite = sChara;
  ci->preserveAspect = true;

  // A shade over the top of the screen, so the title reads on any background.
  Node* shade = Make(root, "TopShade", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 180});
  auto* mesh = shade->AddComponent<Mesh>();
  mesh->raycastTarget = false;
  // Read after Make has set the anchors and size, since the quad is built from this rectangle.
  Rect sr = shade->LocalRect();
  mesh->AddQuad(sr, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.02f, 0.02f, 0.08f, 0.85f},
                {0.02f, 0.02f, 0.08f, 0.85f});

  Node* title = Make(root, "Title", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -30}, {700, 80});
  auto* tt = AddText(title, "謎解き 〜月読の時計〜", 48, Text::Align::MiddleCenter, {1, 1, 1, 1});
  tt->outline = {0.1f, 0.05f, 0.2f, 1};

  // The backlog: a scroll view whose viewport clips its lines.
  Node* log = Make(root, "Backlog", {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -130}, {660, 330});
  auto* vimg = log->AddComponent<Image>();
  vimg->sprite = sPanel;
  vimg->type = Image::Type::Sliced;
  Node* viewport = Make(log, "Viewport", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-24, -24});
  viewport->AddComponent<RectMask>();
  Node* content = Make(viewport, "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 58}, {0, 0});
  static const char* kLines[] = {
      "<color=#FFD23F>葵</color>「この部屋、最後に入ったのは誰？」",
      "<color=#7FD4FF>執事</color>「旦那様でございます。夜の九時頃に。」",
      "<color=#FFD23F>葵</color>「それから朝まで、鍵は掛かったまま？」",
      "<color=#7FD4FF>執事</color>「はい。鍵は私が持っておりました。」",
      ("<color=#FFD23F>葵</color>"
       "「なのに、時計だけが三時十五分で止まっている。おかしいと思わない？」"),
      "<color=#FF8C8C>刑事</color>「偶然だろう。電池切れさ。」",
      "<color=#FFD23F>葵</color>「いいえ。この時計、ねじ巻き式よ。」",
      "<color=#7FD4FF>執事</color>「……！」",
  };
  // Running depth of the list. Rows sit at -y because positions grow upward while the list grows
  // down.
  float y = 0;
  for (const char* line : kLines) {
    Node* row = Make(content, "Line", {0, 1}, {1, 1}, {0.5f, 1}, {0, -y}, {-20, 0});
    auto* t = AddText(row, line, 26, Text::Align::UpperLeft, {0.92f, 0.92f, 0.95f, 1});
    // The row already has its width here, which the wrapped height depends on; only then is the
    // height set. Without a text layout each line counts as 40, so rows start at 0, 46, 92 and the
    // eight lines come to 368, more than the viewport's 306.
    float h = scene.TextLayout() ? t->PreferredHeight() : 40.f;
    row->SetSizeDelta({-20, h});
    y += h + 6;
  }
  // Set once all rows are measured; the total includes the gap of 6 after the last row.
  content->SetSizeDelta({0, y});
  auto* scroll = log->AddComponent<ScrollRect>();
  scroll->content = content;
  scroll->viewport = viewport;

  // The message window with the speaker's name and a paragraph that wraps.
  Node* win = Make(root, "MessageWindow", {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {0, 30}, {710, 340});
  auto* wimg = win->AddComponent<Image>();
  wimg->sprite = sPanel;
  wimg->type = Image::Type::Sliced;
  Node* name = Make(win, "NameBox", {0, 1}, {0, 1}, {0, 0.5f}, {24, 0}, {180, 60});
  auto* nimg = name->AddComponent<Image>();
  nimg->sprite = sName;
  nimg->type = Image::Type::Sliced;
  Node* nameText = Make(name, "CharacterName", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  AddText(nameText, "葵", 30, Text::Align::MiddleCenter, {1, 1, 1, 1})->bold = true;
  // More room on the right, where closing punctuation may hang past the text's edge.
  Node* msg = Make(win, "Message", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-14, 0}, {-96, -96});
  AddText(msg,
          "「この時計、三時十五分で止まっているわね。」葵はそう言って、雨に濡れた窓の外を"
          "見つめた。屋敷の誰かが、嘘をついている。Who stopped the clock?",
          32, Text::Align::UpperLeft, {1, 1, 1, 1});

  // Anchor and pivot are both the window's lower right corner, so the offset is 24 in from the
  // right and 18 up.
  Node* next = Make(win, "btn_next", {1, 0}, {1, 0}, {1, 0}, {-24, 18}, {190, 64});
  auto* bimg = next->AddComponent<Image>();
  bimg->sprite = sButton;
  bimg->type = Image::Type::Sliced;
  next->AddComponent<Button>();
  Node* label = Make(next, "Text", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  AddText(label, "次へ ▶", 28, Text::Align::MiddleCenter, {1, 1, 1, 1});
  scene.MarkDirty();
  return root;
}

}  // namespace nz::sdl
