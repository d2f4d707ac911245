#pragma once
// A short line over the game that goes by itself: something the player should know that asks
// for no answer ("no video right now", "progress cannot be kept"). It never takes a tap.
#include <string>

namespace nz {

class Component;

// Shows text over everything for seconds, logged ("### Notice: ...") and traced ("notice"). The
// timed call that takes it away belongs to owner, which must outlive the screen it is shown on.
void ShowScreenNotice(Component& owner, const std::string& text, float seconds = 2.0f,
                      const char* nodeName = "Notice");

}  // namespace nz
