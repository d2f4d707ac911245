#pragma once
// The rectangle networks the placement rules draw from, one row each in the draw's order: its
// name (the trace's slot), its choice code, its two weights in the content, and its normal and
// trap views. A new network is a row here, its manager component (implementing
// IRectangleSource) and its interface in sdk/, and its object in the scene file.
#include <cstdint>
#include <vector>

namespace nz {

class Scene;
struct Status;

namespace ads {

// What the rules ask of one network's view, normal or trap.
class IRectangleSource {
 public:
  virtual ~IRectangleSource() = default;
  virtual void Setup() = 0;
  // An ad has arrived that a show would bring up.
  virtual bool HasAd() const = 0;
  // position: which of the first slot's views (RectanglePosition); the others have one view.
  virtual void Show(int position) = 0;
  // Hidden, and a fresh ad asked for.
  virtual void HideAndReload() = 0;
  // Out of sight under a dialog and back, without a reload.
  virtual void Conceal(bool concealed) = 0;
};

struct Network {
  const char* name;      // "admob1" ... (trace slot)
  int32_t code;          // the draw's choice code
  bool otherCodes;       // takes any non-zero code no row claims
  const char* setupLog;  // written when its views are set up once the content has arrived
  int64_t Status::*weight;
  int64_t Status::*trapWeight;
  IRectangleSource* (*normal)();  // nullptr when the scene has no such manager
  IRectangleSource* (*trap)();
};

const std::vector<Network>& Networks();
// The row of a choice code: its own, else (non-zero) the one taking other codes, else the first.
const Network& ForCode(int code);

// The draw for d in 1..100 over weights in the rows' order: the first row by default; each later
// row with a weight takes the draws from the sum before it to that sum plus its weight (both
// ends, a later row winning a shared end). The first row's own weight is never tested.
int RectangleChoiceFor(const std::vector<int64_t>& weights, int d);
// The four networks of today's content (slot 1, 2, 3, the second network).
int RectangleChoiceFor(int64_t r1, int64_t r2, int64_t r3, int64_t g, int d);
// One draw from the scene's random source with the content's normal or trap weights; logs it.
int DrawRectangle(Scene* scene, const Status& status, bool trap);

}  // namespace ads
}  // namespace nz
