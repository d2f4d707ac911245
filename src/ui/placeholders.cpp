// Screens whose own behaviour is not written yet: each is created, entered and closed like any
// other, and shows its empty panel. A dialog of this kind closes at a tap anywhere on it, so a
// player who opens one is never left in front of a dimmed screen with no way out.
#include "engine/input.h"
#include "ui/dialog.h"
#include "ui/layer.h"

namespace nz {

#define NZ_PLACEHOLDER_LAYER(Class) \
  class Class : public LayerBase {  \
    NZ_COMPONENT(Class)             \
  };                                \
  NZ_REGISTER_COMPONENT(Class)

#define NZ_PLACEHOLDER_DIALOG(Class)                                \
  class Class : public DialogBase, public IPointerClickHandler {    \
    NZ_COMPONENT(Class)                                             \
   public:                                                          \
    void OnPointerClick(PointerEvent&) override { Hide(); }         \
  };                                                                \
  NZ_REGISTER_COMPONENT(Class)

NZ_PLACEHOLDER_LAYER(StageSelectPageLayer);
NZ_PLACEHOLDER_LAYER(CategoryLayer);
NZ_PLACEHOLDER_LAYER(ResultLayer);
NZ_PLACEHOLDER_LAYER(ScoreLayer);
NZ_PLACEHOLDER_LAYER(ConfirmLayer);
NZ_PLACEHOLDER_LAYER(CushionLayer);

NZ_PLACEHOLDER_DIALOG(HintDialog);
NZ_PLACEHOLDER_DIALOG(QandADialog);

}  // namespace nz
