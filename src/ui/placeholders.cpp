// Screens whose own behaviour is not written yet: each is created, entered and closed like any
// other, and shows its empty panel.
#include "ui/layer.h"

namespace nz {

#define NZ_PLACEHOLDER_LAYER(Class) \
  class Class : public LayerBase {  \
    NZ_COMPONENT(Class)             \
  };                                \
  NZ_REGISTER_COMPONENT(Class)

NZ_PLACEHOLDER_LAYER(StageSelectPageLayer);
NZ_PLACEHOLDER_LAYER(CategoryLayer);

}  // namespace nz
