#pragma once
// Particle bursts for the result screens ("clear" confetti, the "StarFieldSimple" sparkle). A
// template is a small JSON asset under particles/; ParticleManager caches the ones the scene
// lists, plays instances of them and removes each instance once it has stopped.
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "state/game_manager.h"
#include "ui/singleton.h"

namespace nz {

class Mesh;
struct Sprite;

// One emitter's settings, read from a template asset.
struct ParticleTemplate {
  std::string name;
  float duration = 1.f;                  // seconds of emission
  int burst = 40;                        // particles emitted at once when played
  float rate = 0;                        // further particles per second while emitting
  float lifeMin = 1, lifeMax = 2;        // seconds
  float speedMin = 100, speedMax = 400;  // canvas units per second
  float angleMin = 0, angleMax = 360;    // degrees, 0 = right, counter-clockwise
  float sizeMin = 8, sizeMax = 16;       // canvas units
  float endSize = 1.f;                   // size factor at the end of a life
  float gravity = 0;                     // canvas units per second squared (negative: down)
  float spin = 0;                        // degrees per second
  Vec2 box{0, 0};                        // emission area around the origin (0: a point)
  std::vector<Color> colors{{1, 1, 1, 1}};
  bool fadeOut = true;
  std::string sprite;  // "" draws plain squares

  static ParticleTemplate FromJson(const std::string& name, const nlohmann::json& j);
};

// A playing instance: simulates its particles and draws them into the Mesh of its node.
class ParticleSystem : public Component {
  NZ_COMPONENT(ParticleSystem)
 public:
  ParticleTemplate settings;
  Color tint{1, 1, 1, 1};  // the material colour of the coloured form of PlayParticle
  void Play();
  // Playing until emission has ended and the last particle has died.
  bool IsPlaying() const { return _playing; }
  int AliveCount() const { return static_cast<int>(_particles.size()); }
  void Update() override;
  void Seed(uint64_t seed) { _rng.seed(seed); }
  void OnDestroy() override;

 private:
  struct Particle {
    Vec2 pos, vel;
    float age = 0, life = 1, size = 8, rot = 0, spin = 0;
    Color color;
  };
  void Emit(int count);
  void Draw();
  float Rand(float lo, float hi);
  std::vector<Particle> _particles;
  std::mt19937 _rng{7};
  float _time = 0;
  float _emitCarry = 0;
  bool _playing = false;
  Sprite* _sprite = nullptr;
};

// Plays named particle effects. The names the game plays must be listed in `_useParticles`
// (scene setting "useParticles"; "clear" and "StarFieldSimple" when the scene lists none).
class ParticleManager : public SingletonComponent<ParticleManager>, public IGameTaskManager {
  NZ_COMPONENT(ParticleManager)
 public:
  static constexpr const char* ASSET_PATH = "particles/";
  // One world unit of the callers' positions in canvas units (the result screens pass
  // positions such as (0, 2, 10); z only orders 3D scenes and is ignored on the flat canvas).
  static constexpr float kWorldUnit = 100.f;

  std::vector<std::string> _useParticles{"clear", "StarFieldSimple"};

  void LoadSettings(const nlohmann::json& s) override;
  void OnDestroy() override;
  // Forgets an instance destroyed by someone else.
  void Forget(const ParticleSystem* ps);
  void Initialize() override;
  bool TaskMayRest() const override { return _checkParticleList.empty(); }
  // Plays a cached effect at a world position with a uniform scale. An unknown name plays nothing.
  ParticleSystem* PlayParticle(const std::string& name, float x, float y, float z, float scale);
  // The coloured form: the material colour of the effect becomes color, no scaling.
  ParticleSystem* PlayParticle(const std::string& name, float x, float y, float z, Color color);
  // Per-frame task: removes the instances that have stopped (one index step per removal, so the
  // instance that moves into a freed slot is looked at on the next frame).
  void UpdateTask() override;

  bool IsCached(const std::string& name) const { return _particleCaches.count(name) > 0; }
  const std::vector<ParticleSystem*>& Playing() const { return _checkParticleList; }

 private:
  ParticleSystem* Spawn(const std::string& name, float x, float y);
  std::map<std::string, ParticleTemplate> _particleCaches;
  std::vector<ParticleSystem*> _checkParticleList;
  std::string _parentPath;  // where instances are placed; "" the canvas (drawn above all)
  int _spawned = 0;
};

}  // namespace nz
