#pragma once
// The two notices GameManager opens without dimming: OffLineDialog when the content has not
// arrived after about ten seconds, NetworkDialog when the device has no connection. Closing
// either tries again, so the notice comes back for as long as the problem lasts.
#include "ui/dialog.h"

namespace nz {

class OffLineDialog : public DialogBase {
  NZ_COMPONENT(OffLineDialog)
 public:
  void Create() override;
  void OnPointerClickBtnClose();
};

class NetworkDialog : public DialogBase {
  NZ_COMPONENT(NetworkDialog)
 public:
  void Create() override;
  void OnPointerClickBtnClose();
};

}  // namespace nz
