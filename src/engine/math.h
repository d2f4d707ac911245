#pragma once
// Small value types shared by the engine and the game: 2D vectors, colours, rectangles and the
// affine transform that maps a node's local space to its parent's.
#include <algorithm>
#include <cmath>

namespace nz {

struct Vec2 {
  float x = 0, y = 0;
  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator*(Vec2 o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr bool operator==(const Vec2&) const = default;
  Vec2& operator+=(Vec2 o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  Vec2& operator-=(Vec2 o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  float Length() const { return std::sqrt(x * x + y * y); }
};

inline float Distance(Vec2 a, Vec2 b) { return (a - b).Length(); }

struct Color {
  // Channels are nominally 0..1. Alpha may run past 1 (a fade toward 255); it is clamped when
  // drawn.
  float r = 1, g = 1, b = 1, a = 1;
  constexpr bool operator==(const Color&) const = default;
  static Color FromRGBA8(unsigned r, unsigned g, unsigned b, unsigned a = 255) {
    return {r / 255.f, g / 255.f, b / 255.f, a / 255.f};
  }
  float ClampedAlpha() const { return std::clamp(a, 0.f, 1.f); }
};

// Axis-aligned rectangle: x, y is the lower-left corner (y up).
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  constexpr bool operator==(const Rect&) const = default;
  float XMin() const { return x; }
  float YMin() const { return y; }
  float XMax() const { return x + w; }
  float YMax() const { return y + h; }
  Vec2 Center() const { return {x + w * 0.5f, y + h * 0.5f}; }
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
  Rect Intersect(const Rect& o) const {
    float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    float x1 = std::min(XMax(), o.XMax()), y1 = std::min(YMax(), o.YMax());
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
  }
};

// 2x3 affine transform: p' = (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 Apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& o) const {  // this after o
    return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
            b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
  }
  Affine Inverse() const {
    float det = a * d - b * c;
    if (det == 0) return {};
    float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  }
  bool AxisAligned() const { return b == 0 && c == 0; }
  static Affine Translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static Affine Scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  static Affine Rotate(float degrees) {
    float r = degrees * 3.14159265358979f / 180.f;
    float cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
  }
};

inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The logical canvas every layout is authored in, whatever the window's real size.
constexpr float kCanvasWidth = 750.f;
constexpr float kCanvasHeight = 1334.f;

}  // namespace nz
