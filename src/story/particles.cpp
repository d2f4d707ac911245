/*
 * Turns JSON templates into short-lived particle effects and removes them once they have run out.
 * Initialize parses the listed templates into a cache, and PlayParticle copies one of them into a
 * new child node that holds a mesh and an emitter. Play then fires the burst, and Update adds,
 * moves and drops particles and rebuilds the mesh. Manager and emitters share a list of raw
 * pointers: UpdateTask takes stopped emitters off it and destroys their nodes, and an emitter
 * destroyed some other way leaves it through Forget. Template and seed must be set before Play,
 * which already emits and draws.
 */
#include "story/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/node.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/ui.h"

namespace nz {

NZ_REGISTER_COMPONENT(ParticleSystem);
NZ_REGISTER_COMPONENT(ParticleManager);

namespace {
// A single number pins both ends, so "life": 2 means exactly 2 seconds, while [1, 3] gives a
// range. A missing key or another shape leaves lo and hi untouched, which keeps the template's
// defaults.
void ReadRange(const nlohmann::json& j, const char* key, float& lo, float& hi) {
  auto it = j.find(key);
  if (it == j.end()) return;
  if (it->is_number()) {
    lo = hi = it->get<float>();
  } else if (it->is_array() && it->size() == 2 && (*it)[0].is_number() && (*it)[1].is_number()) {
    lo = (*it)[0].get<float>();
    hi = (*it)[1].get<float>();
  }
}
}  // namespace

ParticleTemplate ParticleTemplate::FromJson(const std::string& name, const nlohmann::json& j) {
  ParticleTemplate t;
  t.name = name;
  if (!j.is_object()) return t;
  // The fallback passed to each value() call is what t already holds, so an absent key keeps the
  // struct's default.
  t.duration = j.value("duration", t.duration);
  t.burst = std::clamp(j.value("burst", t.burst), 0, 2000);
  t.rate = std::clamp(j.value("rate", t.rate), 0.f, 2000.f);
  ReadRange(j, "life", t.lifeMin, t.lifeMax);
  ReadRange(j, "speed", t.speedMin, t.speedMax);
  ReadRange(j, "angle", t.angleMin, t.angleMax);
  ReadRange(j, "size", t.sizeMin, t.sizeMax);
  t.endSize = j.value("endSize", t.endSize);
  t.gravity = j.value("gravity", t.gravity);
  t.spin = j.value("spin", t.spin);
  if (j.contains("box") && j["box"].is_array() && j["box"].size() == 2)
    t.box = {j["box"][0].get<float>(), j["box"][1].get<float>()};
  if (j.contains("colors") && j["colors"].is_array()) {
    // A given list replaces the default white instead of adding to it. Entries that ParseColor
    // rejects are dropped, and white goes back in if none survive.
    t.colors.clear();
    for (auto& c : j["colors"]) {
      Color col;
      if (ParseColor(c, col)) t.colors.push_back(col);
    }
    if (t.colors.empty()) t.colors.push_back({1, 1, 1, 1});
  }
  t.fadeOut = j.value("fadeOut", t.fadeOut);
  t.sprite = j.value("sprite", t.sprite);
  // Draw divides by a particle's life, so zero must not get through. The order counts: lifeMax is
  // raised to the corrected lifeMin, so "life": 0 ends up as 0.01 for both.
  t.lifeMin = std::max(0.01f, t.lifeMin);
  t.lifeMax = std::max(t.lifeMin, t.lifeMax);
  return t;
}

// ---------------------------------------------------------------- ParticleSystem

float ParticleSystem::Rand(float lo, float hi) {
  // The distribution requires lo <= hi. An empty or reversed range yields lo, so a box of 0 emits
  // from a single point.
  if (hi <= lo) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(_rng);
}

void ParticleSystem::Play() {
  _particles.clear();
  _time = 0;
  _emitCarry = 0;
  // Set even when the burst is 0, so the emitter counts as playing until an Update finds it
  // finished.
  _playing = true;
  if (!settings.sprite.empty() && GetScene())
    _sprite = GetScene()->GetResources().LoadSprite(settings.sprite);
  Emit(settings.burst);
  Draw();
}

void ParticleSystem::Emit(int count) {
  for (int i = 0; i < count; ++i) {
    Particle p;
    // The box is a full width and height centred on the node: box.x = 200 draws from -200 to 200
    // and halves that to -100 to 100.
    p.pos = {Rand(-settings.box.x, settings.box.x) * 0.5f,
             Rand(-settings.box.y, settings.box.y) * 0.5f};
    float a = Rand(settings.angleMin, settings.angleMax) * 3.14159265f / 180.f;
    float v = Rand(settings.speedMin, settings.speedMax);
    p.vel = {std::cos(a) * v, std::sin(a) * v};
    p.life = Rand(settings.lifeMin, settings.lifeMax);
    p.size = Rand(settings.sizeMin, settings.sizeMax);
    p.rot = Rand(0, 90);
    p.spin = Rand(-settings.spin, settings.spin);
    size_t ci = settings.colors.size() > 1
                    ? std::uniform_int_distribution<size_t>(0, settings.colors.size() - 1)(_rng)
                    : 0;
    p.color = settings.colors.empty() ? Color{1, 1, 1, 1} : settings.colors[ci];
    _particles.push_back(p);
  }
}

void ParticleSystem::Update() {
  if (!_playing) return;
  Scene* scene = GetScene();
  float dt = scene ? scene->DeltaTime() : 0.f;
  _time += dt;
  if (_time < settings.duration && settings.rate > 0) {
    // Fractions of a particle carry over between frames, or low rates would never emit. At rate 40
    // and dt 0.0625 the carry reaches 2.5: two are emitted and 0.5 stays, so the next frame
    // reaches 3.
    _emitCarry += settings.rate * dt;
    int n = static_cast<int>(_emitCarry);
    _emitCarry -= static_cast<float>(n);
    Emit(n);
  }
  // Particles emitted just above pass through here too, so they are one dt old when first drawn.
  // Velocity changes before position, so this frame's gravity already counts in the move.
  for (auto& p : _particles) {
    p.age += dt;
    p.vel.y += settings.gravity * dt;
    p.pos += p.vel * dt;
    p.rot += p.spin * dt;
  }
  _particles.erase(std::remove_if(_particles.begin(), _particles.end(),
                                  [](const Particle& p) { return p.age >= p.life; }),
                   _particles.end());
  // Both conditions are needed: with duration 1 and lives up to 2 the effect can run for about 3
  // seconds.
  if (_time >= settings.duration && _particles.empty()) _playing = false;
  Draw();
}

void ParticleSystem::Draw() {
  Mesh* mesh = GetComponent<Mesh>();
  if (!mesh) return;
  mesh->Clear();
  mesh->texture = (_sprite && !_sprite->Empty()) ? _sprite : nullptr;
  for (auto& p : _particles) {
    float t = std::clamp(p.age / p.life, 0.f, 1.f);
    // Half the edge length, shrinking or growing linearly with age: size 16 and endSize 0.5 at
    // mid-life give 16 * 0.75 * 0.5 = 6.
    float half = p.size * Lerp(1.f, settings.endSize, t) * 0.5f;
    Color c{p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b, p.color.a * tint.a};
    if (settings.fadeOut) c.a *= 1.f - t;
    float r = p.rot * 3.14159265f / 180.f;
    // Both factors already include the half size. At rotation 0 the corners are (-half, -half),
    // (half, -half), (half, half), (-half, half), the order in which uvs lists its entries.
    float cs = std::cos(r) * half, sn = std::sin(r) * half;
    Vec2 corners[4] = {
        {-cs + sn, -sn - cs}, {cs + sn, sn - cs}, {cs - sn, sn + cs}, {-cs - sn, -sn + cs}};
    int base = static_cast<int>(mesh->vertices.size());
    const Vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) mesh->vertices.push_back({p.pos + corners[k], c, uvs[k]});
    // Two triangles share four vertices; the third particle has base 8 and adds 8, 9, 10 and 8,
    // 10, 11.
    mesh->indices.insert(mesh->indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  if (GetScene()) GetScene()->MarkDirty();
}

void ParticleSystem::OnDestroy() {
  if (ParticleManager* m = ParticleManager::HeldInstance()) m->Forget(this);
}

// ---------------------------------------------------------------- ParticleManager

void ParticleManager::LoadSettings(const nlohmann::json& s) {
  // A list in the scene replaces the default names, so an empty array leaves nothing to cache and
  // Spawn then refuses all names.
  if (s.contains("useParticles") && s["useParticles"].is_array()) {
    _useParticles.clear();
    for (auto& n : s["useParticles"])
      if (n.is_string()) _useParticles.push_back(n.get<std::string>());
  }
  _parentPath = s.value("parent", _parentPath);
}

void ParticleManager::OnDestroy() { _checkParticleList.clear(); }

void ParticleManager::Forget(const ParticleSystem* ps) {
  _checkParticleList.erase(std::remove(_checkParticleList.begin(), _checkParticleList.end(), ps),
                           _checkParticleList.end());
}

void ParticleManager::Initialize() {
  Scene* scene = GetScene();
  if (!scene) return;
  for (const std::string& name : _useParticles) {
    std::string path = std::string(ASSET_PATH) + name;
    if (scene->GetResources().FindFile(path, {".json"}).empty()) {
      Log().warn("### ParticleManager: no particle template \"{}\"", path);
      continue;
    }
    _particleCaches[name] =
        ParticleTemplate::FromJson(name, scene->GetResources().LoadSettings(path));
  }
}

ParticleSystem* ParticleManager::Spawn(const std::string& name, float x, float y) {
  auto it = _particleCaches.find(name);
  Scene* scene = GetScene();
  if (it == _particleCaches.end() || !scene) {
    Log().warn("### ParticleManager: \"{}\" is not cached; nothing is played", name);
    return nullptr;
  }
  Node* parent = _parentPath.empty() ? scene->Root() : scene->Find(_parentPath);
  if (!parent) parent = scene->Root();
  Node* n = parent->CreateChild(name + "(Clone)");
  n->SetSizeDelta({0, 0});
  Vec2 canvas{x * kWorldUnit, y * kWorldUnit};
  // The position is converted into the parent's space because the parent may be the node at
  // _parentPath and not the root.
  n->SetLocalPosition(parent->CanvasToLocal(canvas));
  auto* mesh = n->AddComponent<Mesh>();
  mesh->raycastTarget = false;
  auto* ps = n->AddComponent<ParticleSystem>();
  ps->settings = it->second;
  // Adding the running count gives two instances different seeds even when the scene draws the
  // same random number for both.
  ps->Seed(static_cast<uint64_t>(scene->RandomRange(0, 1 << 30)) + (++_spawned));
  return ps;
}

ParticleSystem* ParticleManager::PlayParticle(const std::string& name, float x, float y, float,
                                              float scale) {
  ParticleSystem* ps = Spawn(name, x, y);
  if (!ps) return nullptr;
  ps->GetNode()->SetLocalScale({scale, scale});
  ps->Play();
  // The list does not own the emitter. The returned pointer is good only until the node is
  // destroyed, which UpdateTask does after the effect stops.
  _checkParticleList.push_back(ps);
  return ps;
}

ParticleSystem* ParticleManager::PlayParticle(const std::string& name, float x, float y, float,
                                              Color color) {
  ParticleSystem* ps = Spawn(name, x, y);
  if (!ps) return nullptr;
  ps->tint = color;
  ps->Play();
  _checkParticleList.push_back(ps);
  return ps;
}

void ParticleManager::UpdateTask() {
  for (size_t i = 0; i < _checkParticleList.size(); ++i) {
    ParticleSystem* ps = _checkParticleList[i];
    if (ps->IsPlaying()) continue;
    // The entry goes before the node does, so a Forget triggered by the destruction finds nothing
    // left to remove from the list being walked. With A, B and C all stopped, this pass removes A
    // and C, and B waits for the next.
    _checkParticleList.erase(_checkParticleList.begin() + static_cast<long>(i));
    ps->GetNode()->Destroy();
  }
}

}  // namespace nz
