/*
 * Links a component to the scene its node belongs to: delayed calls go to the scene's timers and
 * routines to its routine scheduler, both started with this component as owner. Without a node or
 * scene, these requests start nothing. A separate process-wide table maps class names to
 * factories, so components can be created by name.
 */
#include "engine/component.h"

#include <map>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"

namespace nz {

Component::~Component() = default;

Scene* Component::GetScene() const { return _node ? _node->GetScene() : nullptr; }

const std::string& Component::Name() const {
  // Static, so the returned reference stays valid when there is no node.
  static const std::string kNone;
  return _node ? _node->Name() : kNone;
}

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  // Before Awake, or outside a scene, only the flag changes and no hook runs.
  if (!_node || !_node->GetScene() || !_awoken) return;
  bool want = enabled && _node->ActiveInHierarchy();
  if (want != _enabledState) {
    // Stored before the hook runs, so a hook that calls SetEnabled itself is compared with the new
    // state.
    _enabledState = want;
    _node->GetScene()->ComponentEnabled(this, want);
    if (want)
      OnEnable();
    else
      OnDisable();
  }
  _node->GetScene()->MarkDirty();
}

bool Component::IsActiveAndEnabled() const {
  return _enabled && _node && _node->ActiveInHierarchy();
}

void Component::Invoke(const std::string& method, float delay, std::function<void()> fn) {
  Scene* s = GetScene();
  if (!s) {
    Log().warn("Invoke {} on a component outside the scene", method);
    return;
  }
  s->Timers().Schedule(this, method, delay, std::move(fn));
}

TimedCall Component::InvokeHeld(const std::string& method, float delay, std::function<void()> fn) {
  Scene* s = GetScene();
  if (!s) {
    Log().warn("Invoke {} on a component outside the scene", method);
    return {};
  }
  return s->Timers().ScheduleHeld(this, method, delay, std::move(fn));
}

RoutineId Component::StartRoutine(Routine routine) {
  Scene* s = GetScene();
  if (!s) return 0;
  // Deactivation stops a component's routines; one started while inactive would run unowned.
  if (!_node->ActiveInHierarchy()) {
    Log().warn("{}: routine not started, the node is inactive", _node->Path());
    return 0;
  }
  return s->Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
  if (Scene* s = GetScene()) s->Routines().Stop(id);
}

void Component::StopAllRoutines() {
  if (Scene* s = GetScene()) s->Routines().StopOwner(this);
}

bool Component::IsRoutineRunning(RoutineId id) const {
  Scene* s = GetScene();
  return s && s->Routines().Running(id);
}

namespace {
std::map<std::string, ComponentFactory>& Factories() {
  // Built on first use, so registrations made while other source files' statics initialize find it
  // ready in whatever order they run.
  static std::map<std::string, ComponentFactory> f;
  return f;
}
}  // namespace

bool ComponentRegistry::Register(const std::string& className, ComponentFactory factory) {
  // A later registration under the same name replaces the earlier one.
  Factories()[className] = std::move(factory);
  // The result gives NZ_REGISTER_COMPONENT's static a value to initialize from, which is what runs
  // the registration.
  return true;
}

std::unique_ptr<Component> ComponentRegistry::Create(const std::string& className) {
  auto it = Factories().find(className);
  if (it == Factories().end()) return nullptr;
  return it->second();
}

bool ComponentRegistry::Has(const std::string& className) {
  return Factories().count(className) != 0;
}

}  // namespace nz
