// Screens whose own behaviour is not written yet: each is created, entered and closed like any
// other, and shows its empty panel.
#include "ui/dialog.h"
#include "ui/layer.h"

namespace nz {

#define NZ_PLACEHOLDER_LAYER(Class) \
  class Class : public LayerBase {  \
    NZ_COMPONENT(Class)             \
  };                                \
  NZ_REGISTER_COMPONENT(Class)

#define NZ_PLACEHOLDER_DIALOG(Class) \
  class Class : public DialogBase {  \
    NZ_COMPONENT(Class)              \
  };                                 \
  NZ_REGISTER_COMPONENT(Class)

NZ_PLACEHOLDER_LAYER(ClearLayer);
NZ_PLACEHOLDER_LAYER(MissLayer);
NZ_PLACEHOLDER_LAYER(RetryLayer);
NZ_PLACEHOLDER_LAYER(NextLayer);
NZ_PLACEHOLDER_LAYER(GoodClearLayer);
NZ_PLACEHOLDER_LAYER(BadEndLayer);
NZ_PLACEHOLDER_LAYER(StageSelectPageLayer);
NZ_PLACEHOLDER_LAYER(CategoryLayer);
NZ_PLACEHOLDER_LAYER(ResultLayer);
NZ_PLACEHOLDER_LAYER(ScoreLayer);
NZ_PLACEHOLDER_LAYER(ConfirmLayer);
NZ_PLACEHOLDER_LAYER(CushionLayer);

NZ_PLACEHOLDER_DIALOG(ClassDialog);
NZ_PLACEHOLDER_DIALOG(ConfigDialog);
NZ_PLACEHOLDER_DIALOG(HelpDialog);
NZ_PLACEHOLDER_DIALOG(HintDialog);
NZ_PLACEHOLDER_DIALOG(QandADialog);

}  // namespace nz
