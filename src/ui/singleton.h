#pragma once
// The base of every manager of the scene (GameManager, LayerManager, UIManager, ModelManager,
// the save, sound, ad and service managers...). There is one held instance per manager class;
// Instance() finds it in the scene on first use.
//
//   class LayerManager : public SingletonComponent<LayerManager> {
//     NZ_COMPONENT(LayerManager)
//     ...
//   };
//   LayerManager::Instance()->SetLayer(ScreenId::Top);
//
// A manager that overrides Awake() calls `if (!CheckInstance()) return;` first: a second copy of
// a manager in the scene disables itself there and must do nothing else.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/log.h"
#include "engine/node.h"

namespace nz {

// The error logged when a manager is asked for and no scene object carries it.
std::string SingletonMissingMessage(const char* typeName);

template <class T>
class SingletonComponent : public Component {
 public:
  SingletonComponent() { Live().push_back(this); }
  ~SingletonComponent() override {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    if (_instance == this) _instance = nullptr;
  }

  // The held instance; when none is held, the first active copy in the scene (then held).
  // Logs an error and returns nullptr when the scene has none.
  static T* Instance() {
    if (_instance) return static_cast<T*>(_instance);
    for (SingletonComponent* c : Live()) {
      if (!c->_duplicate && c->GetNode() && c->GetNode()->ActiveInHierarchy()) {
        _instance = c;
        return static_cast<T*>(c);
      }
    }
    Log().error("{}", SingletonMissingMessage(T::kClassName));
    return nullptr;
  }
  // The held instance without searching or logging (nullptr when none is held yet).
  static T* HeldInstance() { return static_cast<T*>(_instance); }

  // On creation: hold this one when none is held; a duplicate disables itself and is never
  // returned by Instance(). Returns false for the duplicate.
  bool CheckInstance() {
    if (!_instance) {
      _instance = this;
      return true;
    }
    if (_instance == this) return true;
    _duplicate = true;
    Log().warn("{} is already in the scene; the copy on \"{}\" is removed", T::kClassName,
               GetNode() ? GetNode()->Path() : std::string());
    SetEnabled(false);
    return false;
  }
  bool IsDuplicate() const { return _duplicate; }

  void Awake() override { CheckInstance(); }

 private:
  static std::vector<SingletonComponent*>& Live() {
    static std::vector<SingletonComponent*> live;
    return live;
  }
  static inline SingletonComponent* _instance = nullptr;
  bool _duplicate = false;
};

}  // namespace nz
