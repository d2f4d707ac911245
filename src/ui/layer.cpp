/*
 * Switches between full screens by name and ties what a screen starts to the visit that started
 * it. LayerManager resolves the node paths in its settings, creates the layers and files their
 * nodes in a dictionary under the node's name, which is also the name their component is looked up
 * by. Entering a layer first leaves and hides what that dictionary holds, then calls the target's
 * Initialize, which activates its node and opens its entry. A cross-fade takes a longer way:
 * FadeLayer queues a sequence whose callback returns to SetLayer. LoadSettings must run before
 * Initialize, which works from the node list it fills.
 */
#include "ui/layer.h"

#include "engine/log.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/sound.h"
#include "engine/ui.h"
#include "ui/click.h"
#include "ui/dialog.h"
#include "ui/model_manager.h"
#include "ui/scene_paths.h"

namespace nz {

NZ_REGISTER_COMPONENT(LayerManager);
NZ_REGISTER_COMPONENT(FadeLayer);
NZ_REGISTER_COMPONENT(SplashLayer);

// ---------------------------------------------------------------- LayerBase

void LayerBase::Create() {
  if (_canvas) return;
  Node* n = GetNode();
  if (n && n->Parent() && n->Parent()->Parent())
    _canvas = n->Parent()->Parent()->GetComponent<Canvas>();
  // A layer placed directly on the canvas (or deeper) still finds it.
  if (!_canvas && n) _canvas = n->GetComponentInParent<Canvas>();
}

void LayerBase::Initialize() {
  if (GetNode()) GetNode()->SetActive(true);
  _entry.Open();
  if (auto* ui = UIManager::Instance()) ui->SetHeaderItem();
  // AddGestureCallback keeps an existing registration, so the previous screen's flick actions must
  // go before an override adds its own; otherwise the new ones would be ignored.
  if (auto* mm = ModelManager::Instance()) {
    mm->RemoveGetstureCallback(FlickDirection::Right);
    mm->RemoveGetstureCallback(FlickDirection::Left);
  }
}

void LayerBase::FitImageToScreen(Node* rect) {
  if (!rect || !_canvas) return;
  rect->SetSize(_canvas->GetNode()->Size());
}

void LayerBase::FitImageToScreenWidth(Node* rect) {
  if (!rect || !_canvas) return;
  Vec2 canvas = _canvas->GetNode()->Size();
  Vec2 size = rect->Size();
  // Height scales by the same factor as width: a 400 by 300 rectangle on a canvas 800 wide becomes
  // 800 by 600. A zero width would divide by zero, so the height is then kept.
  float h = size.x != 0 ? size.y * canvas.x / size.x : size.y;
  rect->SetSize({canvas.x, h});
}

void LayerBase::SetPointerClick(const std::string& name, Action action) {
  WireChild(GetNode(), name, CustomClickEvent::CallbackType::PointerClick, std::move(action), true);
}

void LayerBase::SetPointerDown(const std::string& name, Action action) {
  WireChild(GetNode(), name, CustomClickEvent::CallbackType::PointerDown, std::move(action), true);
}

void LayerBase::SetPointerUp(const std::string& name, Action action) {
  WireChild(GetNode(), name, CustomClickEvent::CallbackType::PointerUp, std::move(action), true);
}

void LayerBase::SetButtonOnClickEvent(const std::string& name, Action action) {
  WireButton(GetNode(), name, std::move(action));
}

// ---------------------------------------------------------------- LayerManager

void LayerManager::LoadSettings(const nlohmann::json& s) {
  if (auto it = s.find("layers"); it != s.end() && it->is_array()) {
    _layerPaths.clear();
    for (auto& p : *it)
      if (p.is_string()) _layerPaths.push_back(p.get<std::string>());
  }
  if (auto it = s.find("fade"); it != s.end() && it->is_string())
    _fadePath = it->get<std::string>();
  Scene* scene = GetScene();
  // Rebuilt from empty, so loading again does not list a node twice. A path that resolves to
  // nothing is dropped, which can make the next one the start-up screen.
  _layers.clear();
  for (auto& p : _layerPaths)
    if (Node* n = ResolveScenePath(scene, p, "LayerManager")) _layers.push_back(n);
  if (Node* f = ResolveScenePath(scene, _fadePath, "LayerManager")) {
    _fade = f->GetComponent<FadeLayer>();
    if (!_fade) Log().error("### LayerManager: \"{}\" carries no FadeLayer", _fadePath);
  }
}

void LayerManager::Start() {
  // A scene without the game manager (a screen preview, a build of the screens alone) starts
  // the screens itself, in the order the game manager would.
  Scene* s = GetScene();
  if (_initialized || IsDuplicate() || !s || s->FindComponent<IScreenStarter>()) return;
  Log().info("no GameManager in the scene: the screens start on their own");
  if (auto* mm = ModelManager::Instance()) mm->Initialize();
  if (auto* ui = UIManager::Instance(); ui && !ui->IsInitialized()) ui->Initialize();
  // Enters the first layer within this call, and that entry uses both managers above, so they are
  // set up before it.
  Initialize();
}

void LayerManager::Initialize() {
  if (_initialized) {
    Log().warn("### LayerManager.Initialize called again; the layers are already created");
    return;
  }
  _initialized = true;
  if (_fade)
    _fade->Create();
  else
    Log().error("### LayerManager: no fade layer; cross-fades switch at once");
  // Every layer is created before the first is entered, so an entry can already reach the others
  // through GetLayer. Hiding them here needs no Leave, as this manager has entered none yet.
  for (Node* n : _layers) {
    if (!n) continue;
    auto* layer = dynamic_cast<LayerBase*>(n->GetComponent(n->Name()));
    if (layer)
      layer->Create();
    else
      Log().error("### layer \"{}\" carries no {} component; it is entered as a bare panel",
                  n->Name(), n->Name());
    _layersDictionary[n->Name()] = n;
    n->SetActive(false);
  }
  if (!_layers.empty() && _layers.front()) SetLayer(_layers.front()->Name());
}

void LayerManager::SetLayer(const std::string& name) {
  auto it = _layersDictionary.find(name);
  if (it == _layersDictionary.end()) {
    Log().warn("### SetLayer: no layer named \"{}\"", name);
    return;
  }
  // The table's own name from here on: name may be PrevLayerName() itself.
  const std::string& entered = it->first;
  // Going from TopLayer to PlayLayer leaves "TopLayer" as previous and "PlayLayer" as current.
  // Entering the current layer again makes both names equal.
  _prevLayerName = _layerName;
  _layerName = entered;
  // Has to precede the entry below: it hides every node in the table, the target included, and
  // closes the target's old entry if it is already showing.
  LeaveAll();
  if (Scene* s = GetScene()) s->GetTrace().Event("layer", {{"name", entered}});
  if (auto* layer = dynamic_cast<LayerBase*>(it->second->GetComponent(entered)))
    layer->Initialize();
  else
    it->second->SetActive(true);
}

void LayerManager::ChangeLayer(const std::string& name, bool dispHeader) {
  if (!_layersDictionary.count(name)) {
    Log().warn("### ChangeLayer: no layer named \"{}\"", name);
    return;
  }
  // Without a fade layer the switch happens inside this call and dispHeader is not used.
  if (_fade)
    _fade->CrossFade(name, dispHeader);
  else
    SetLayer(name);
}

// Unlike SetLayer, this leaves _prevLayerName as it was: after TopLayer then PlayLayer, going back
// makes both names "TopLayer", and a second call enters TopLayer again. With only one layer
// entered so far the previous name is empty, and the call ends in the warning.
void LayerManager::BackLayer() {
  auto it = _layersDictionary.find(_prevLayerName);
  if (it == _layersDictionary.end()) {
    Log().warn("### BackLayer: no layer named \"{}\"", _prevLayerName);
    return;
  }
  LeaveAll();
  _layerName = _prevLayerName;
  if (Scene* s = GetScene()) s->GetTrace().Event("layer", {{"name", _layerName}});
  if (auto* layer = dynamic_cast<LayerBase*>(it->second->GetComponent(_layerName)))
    layer->Initialize();
  else
    it->second->SetActive(true);
}

void LayerManager::LeaveAll() {
  for (auto& [n, node] : _layersDictionary) {
    // Only a node whose own active flag is set gets Leave, and it gets it before the flag is
    // cleared. A bare panel is just hidden.
    if (node->ActiveSelf())
      if (auto* layer = dynamic_cast<LayerBase*>(node->GetComponent(n))) layer->Leave();
    node->SetActive(false);
  }
}

LayerBase* LayerManager::LayerAt(const std::string& name, const char* caller) {
  auto it = _layersDictionary.find(name);
  if (it == _layersDictionary.end()) {
    Log().warn("### {}: no layer named \"{}\"", caller, name);
    return nullptr;
  }
  auto* layer = dynamic_cast<LayerBase*>(it->second->GetComponent(name));
  // SetLayer accepts a bare panel, but callers here need the component, so a node without one
  // gives nullptr just as an unknown name does.
  if (!layer) Log().warn("### {}: layer \"{}\" has no {} component", caller, name, name);
  return layer;
}

void LayerManager::PreInitialize(const std::string& name) {
  if (auto* layer = LayerAt(name, "PreInitialize")) layer->PreInitialize();
}

LayerBase* LayerManager::GetLayer(const std::string& layerName) {
  return LayerAt(layerName, "GetLayer");
}

LayerBase* LayerManager::PrevLayer() {
  // An empty name is normal before the second entry, so it is answered without the warning LayerAt
  // would log.
  return _prevLayerName.empty() ? nullptr : LayerAt(_prevLayerName, "PrevLayer");
}

void LayerManager::SetCover(float param, float time) {
  if (_fade) _fade->SetCover(param, time);
}

// ---------------------------------------------------------------- FadeLayer

void FadeLayer::Create() {
  // The base call finds _canvas, without which FitImageToScreen below would return and leave the
  // cover at its own size.
  LayerBase::Create();
  Node* bg = GetNode() ? GetNode()->Find("bg") : nullptr;
  _bg = bg ? bg->GetComponent<Image>() : nullptr;
  if (!_bg) {
    Log().error("### FadeLayer: no image \"bg\"");
    return;
  }
  _bg->SetEnabled(false);
  FitImageToScreen(bg);
}

void FadeLayer::CrossFade(const std::string& name, bool dispHeader) {
  auto* lm = LayerManager::Instance();
  if (!lm) return;
  if (!lm->HasLayer(name)) {
    // Nothing to switch to: the header stays where it is.
    Log().warn("### CrossFade: no layer named \"{}\"", name);
    return;
  }
  UIManager* ui = UIManager::Instance();
  if (_bg) _bg->SetEnabled(true);
  if (ui) ui->SetIsHeader(false);
  Image* bg = _bg;
  // The steps run in order: cover opaque, switch, cover transparent, cover off and header set.
  // Both fades last 0 seconds, so the cover does not blend gradually. Without a "bg" image the two
  // callbacks are still queued, so the layer changes all the same.
  auto seq = tw::NewSequence(GetNode());
  if (bg) seq.Append(tw::Fade(bg, 1.f, 0.f));
  seq.AppendCallback([name] {
    // The name is captured by value because the caller's string may be gone when this runs; the
    // managers are likewise looked up afresh. HeaderDispTime is set here, ahead of the SetIsHeader
    // call in the last callback.
    if (auto* m = LayerManager::Instance()) m->SetLayer(name);
    if (auto* u = UIManager::HeldInstance()) u->HeaderDispTime = 0.25f;
  });
  if (bg) seq.Append(tw::Fade(bg, 0.f, 0.f));
  seq.AppendCallback([bg, dispHeader] {
    if (bg) bg->SetEnabled(false);
    if (auto* u = UIManager::HeldInstance()) u->SetIsHeader(dispHeader);
  });
}

void FadeLayer::SetCover(float param, float time) {
  if (!_bg) return;
  // Create and the end of a cross-fade leave the image disabled, so it is enabled before its
  // opacity is animated.
  _bg->SetEnabled(true);
  tw::Fade(_bg, param, time);
}

// ---------------------------------------------------------------- SplashLayer

void SplashLayer::Initialize() {
  LayerBase::Initialize();
  if (Scene* s = GetScene())
    if (auto* sound = s->FindComponent<SoundManager>()) sound->StopAllBGM();
  NZ_INVOKE(ShowTopLayer, kSplashTime);
}

void SplashLayer::ShowTopLayer() {
  // Calls SetLayer directly, so neither the cover nor the cross-fade's hiding of the header takes
  // part.
  if (auto* lm = LayerManager::Instance()) lm->SetLayer(ScreenId::Top);
}

void SplashLayer::SetIsBGM(bool v) {
  Scene* s = GetScene();
  auto* sound = s ? s->FindComponent<SoundManager>() : nullptr;
  if (!sound) return;
  // Both switches are set before the music is started or stopped.
  sound->SetMusicOn(v);
  sound->SetSoundEffectsOn(v);
  if (v)
    sound->PlayBGM(sound->CurrentBGM);
  else
    sound->StopAllBGM();
}

}  // namespace nz
