#pragma once
// A diagnostic screen for puzzle illustrations: tracks the first touch and logs its phases, and
// shows the answer rectangle only in debug mode. Its answer check always answers no.
#include "engine/component.h"
#include "engine/math.h"
#include "ui/touch_manager.h"

namespace nz {

class Node;

class IllustLayer : public Component {
  NZ_COMPONENT(IllustLayer)
 public:
  void Awake() override;
  void Update() override;
  const TouchManager& Tracker() const { return _touch; }

 private:
  TouchManager _touch;
  Node* _answerRect = nullptr;
};

}  // namespace nz
