#pragma once
// The play gate, a record of the scene (scene.Record<PlayGate>()): the screens and dialogs open
// and close it, the puzzle and the story read it.
namespace nz {

// Whether the screen shown takes play input, and whether the run may start playing at all.
// LoadDone is GameManager's (content arrived, ad slots set up); isPlaying the screens' and
// dialogs' (a dialog closing gives play back after its delay).
struct PlayGate {
  bool isPlaying = false;
  bool LoadDone = false;  // the title's start waits for it
};

}  // namespace nz
