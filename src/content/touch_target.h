#pragma once
// Fair touch targets: an answer region smaller on screen than a fingertip is grown, for the
// finger only, to a fingertip's size about its centre, and kept on the picture. The puzzle
// screen taps against it and nazotoki-check tells writers which regions rely on it.
#include "engine/math.h"

namespace nz {

// A fingertip (about 7 mm on a phone), in canvas units. It holds on the screen whatever the
// zoom, so zooming in never makes a region harder to hit.
inline constexpr float kMinTouchTarget = 88.f;
// The puzzle picture's width on the canvas at zoom 1: the view spans the canvas.
inline constexpr float kPuzzleViewWidth = 750.f;

// The rectangle a tap must land in to hit `region`. `region` and `picture` are in one space
// whose units are `unitsOnScreen` canvas units each (per axis). Each side shorter than the
// fingertip on screen is grown to it about the region's centre, slid back onto the picture where
// it would stick out, and cut to the picture when the picture itself is narrower. The written
// region is always inside the result; one with no area, or an unusable scale, is left as it is.
Rect TouchTarget(Rect region, Rect picture, Vec2 unitsOnScreen);

}  // namespace nz
