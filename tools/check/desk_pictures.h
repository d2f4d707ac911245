#pragma once
// Puzzle pictures as the player sees them, for the writer: each puzzle's illustration placed on
// the 750 x 1334 canvas where the puzzle screen shows it at zoom 1, with its answer region, the
// touch target the game grows it to, and every other region of the same picture. Written out
// one PNG per puzzle (--regions) and shrunk into the story map (--map).
#include <SDL.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "engine/math.h"

namespace nz::desk {

// A rectangle on the canvas in pixels, y downward from the top.
struct Box {
  float x = 0, y = 0, w = 0, h = 0;
};

struct PuzzleView {
  int chapter = 0, section = 0, talk = 0;
  const Talk* puzzle = nullptr;
  std::string illust;  // resource path, "illust/stage/puzzle_clocks"
  std::string file;    // "" when the picture is not in the assets
  int pictureW = 0, pictureH = 0;
  Box stage;   // where the picture is drawn
  Box region;  // the answer region as the game fits it
  Box target;  // what a finger may hit
  struct Other {
    Box box;
    std::string label;  // "1-3-5"
  };
  std::vector<Other> others;  // the other puzzles' regions on the same picture
  // "1-3-5" and the file name the picture is written under.
  std::string Place() const;
  std::string FileName() const;
};

// Every puzzle talk of the story, in story order. assetsDir may be "" (no pictures).
std::vector<PuzzleView> Puzzles(const RemoteData& data, const std::string& assetsDir);

// The whole canvas with the picture and its regions, and a few lines saying what is drawn.
// Null when SDL cannot make a surface.
SDL_Surface* RenderCanvas(const PuzzleView& view);
// The picture area alone with its regions, shrunk to width pixels across.
SDL_Surface* RenderThumbnail(const PuzzleView& view, int width);
// "data:image/png;base64,..." of a surface ("" when it cannot be encoded).
std::string PngDataUri(SDL_Surface* surface);
bool SavePng(SDL_Surface* surface, const std::string& file);

}  // namespace nz::desk
