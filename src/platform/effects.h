// Visual effects: particle systems (settings read from effect data files), the trail renderer
// and decals with their pool. The window draws them after the scene's meshes (render/effects_renderer.cpp);
// headless runs simulate them the same way, so tests count particles and read their colours.
#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/ui.h"

namespace ql {

namespace detail {
template <class T>
struct EffectRegistry;  // the renderer's lists of live effects (effects/*.cpp)
}

// A problem in an effect data file: what() is "FILE: field: problem".
class EffectDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value drawn evenly from [min, max] for each particle.
struct FloatRange {
  float min = 0, max = 0;
  FloatRange() = default;
  FloatRange(float v) : min(v), max(v) {}  // NOLINT: a single number is a range of one value
  FloatRange(float lo, float hi) : min(lo), max(hi) {}
};

// Piecewise linear over a particle's life (t from 0 at birth to 1 at death); empty means 1.
struct FloatCurve {
  struct Key {
    float t;
    float value;
  };
  std::vector<Key> keys;  // ascending t
  float evaluate(float t) const;
};
struct ColorGradient {
  struct Key {
    float t;
    Color color;
  };
  std::vector<Key> keys;  // ascending t
  Color evaluate(float t) const;
};

// How a particle looks: the sprites are drawn by the shader, so no texture is needed.
enum class ParticleLook : std::uint8_t {
  Soft,     // round, soft edge (glows, dust)
  Spark,    // a streak along its velocity
  Flash,    // a bright core with rays (muzzle flashes)
  Smoke,    // a lumpy puff
  Droplet,  // round with a firm edge (blood)
  Ribbon,   // a segment of a trail, soft across its width
};

struct ParticleSettings {
  std::string name;
  // Emission
  float duration = 1.0f;    // seconds of one emission cycle
  bool looping = false;     // cycles again after duration
  float startDelay = 0.0f;  // seconds between play() and the first emission
  float rate = 0.0f;        // particles per second during a cycle
  struct Burst {
    float time = 0;  // seconds into the cycle
    int count = 0;
  };
  std::vector<Burst> bursts;
  int maxParticles = 1000;  // emission stops while this many live
  bool playOnAwake = true;
  // Each particle
  FloatRange lifetime{1.0f};
  FloatRange speed{1.0f};
  FloatRange size{0.1f};          // full width in metres
  FloatRange rotation{0.0f};      // degrees, about the view direction
  FloatRange angularVelocity{0};  // degrees per second
  Color color = Color::white();
  FloatCurve sizeOverLife;      // times size
  ColorGradient colorOverLife;  // times color
  float gravity = 0.0f;         // times 9.81 m/s² downwards
  float drag = 0.0f;            // per second, of the velocity
  float stretch = 0.0f;         // Spark length: seconds of velocity (0: a square sprite)
  // Of a world-space system with a floor (ParticleSystem::floorHeight): the share of its
  // downward speed a particle keeps when it meets the floor; each landing also halves its speed
  // along the floor, and one too slow to bounce lies there, no longer turning (debris).
  float bounce = 0.0f;
  // Where particles start and which way they go (along the emitter's forward, +Z)
  enum class Shape : std::uint8_t { Point, Sphere, Cone };
  Shape shape = Shape::Cone;
  float angle = 25.0f;  // cone half-angle, degrees
  float radius = 0.0f;  // start positions within this radius of the emitter
  enum class Space : std::uint8_t { Local, World };
  Space space = Space::World;  // Local: particles move with the emitter
  bool additive = false;       // adds light (fire, flashes) instead of covering
  ParticleLook look = ParticleLook::Soft;
  // A flash of light with each play() (muzzle flashes, explosions): a PointLight on the
  // emitter's object at lightIntensity, fading to nothing over lightDuration seconds.
  float lightIntensity = 0.0f;  // 0: none
  float lightRange = 6.0f;      // metres
  float lightDuration = 0.08f;
  Color lightColor = Color::rgb8(255, 190, 110);

  // Reads a JSON effect description; fields left out keep their defaults, unknown fields and
  // bad values throw EffectDataError naming file and field.
  static ParticleSettings fromJson(const std::string& text, const std::string& file);
  // Seconds from play() until every particle of one non-looping cycle has died.
  float totalDuration() const { return startDelay + duration + lifetime.max; }
};

// An effect file holds one emitter's fields, or {"emitters": [{...}, ...]} for an effect of
// several layers (an explosion's fire, smoke and sparks); errors name "emitters[i].field".
std::vector<ParticleSettings> readEffect(const std::string& text, const std::string& file);
std::vector<ParticleSettings> readEffectFile(const std::string& path);
// A preset of the game: effectsDirectory()/NAME.json, read once and cached.
const std::vector<ParticleSettings>& effectPreset(const std::string& name);

// The folder of the shipped effect data files (assets/effects, copied into the build's asset
// folder: contentPath()/effects); tests point it elsewhere.
std::string effectsDirectory();
void setEffectsDirectory(std::string dir);  // "" restores the default

struct Particle {
  glm::vec3 position{0.0f};  // world or emitter space, as the settings' space says
  glm::vec3 velocity{0.0f};
  float age = 0, lifetime = 1;
  float size = 0.1f;
  float rotation = 0, angularVelocity = 0;  // degrees
  float seed = 0;                           // 0-1, varies the look of lumpy sprites
  float lifeFraction() const { return lifetime > 0 ? age / lifetime : 1.0f; }
};

// What the renderer draws of one particle (also what tests read).
struct ParticleSprite {
  glm::vec3 position{0.0f};  // world
  float size = 0;            // full width, curve applied
  Color color;               // gradient applied
  glm::vec3 axis{0.0f};      // half length and direction of a streak, world; zero for a square sprite
  float rotation = 0;        // degrees
  ParticleLook look = ParticleLook::Soft;
  bool additive = false;
  float seed = 0;
};

class ParticleSystem : public Behaviour {
 public:
  ParticleSettings settings;
  // 0: a seed is drawn from the run's random source when the system first plays, so replays of
  // a seeded run are the same; otherwise this seed is used.
  std::uint64_t randomSeed = 0;
  // The object is destroyed once this and every other particle system on it have stopped and
  // their last particles have died (an effect spawned for one shot cleans itself up).
  bool destroyWhenDone = false;
  // A world height that world-space particles do not fall below (the ground under an
  // explosion, found by whoever spawns it); they land there as settings.bounce says. NaN: none.
  float floorHeight = std::numeric_limits<float>::quiet_NaN();

  void play();                    // starts a cycle (the particles alive now go on)
  void stop(bool clear = false);  // stops emitting; the live particles play out unless clear
  void clear();
  void emit(int count);  // that many particles now, as a burst would
  // That many particles now as if the emitter stood at position, turned by rotation (world
  // space systems; a local one emits in its own frame): one shared emitter serves effects at
  // many places in one frame without an object each.
  void emitAt(const glm::vec3& position, const glm::quat& rotation, int count);
  // Every burst of one cycle at once at that pose (an impact's puff).
  void burstAt(const glm::vec3& position, const glm::quat& rotation);
  // One world-space particle leaving `from` for `to` at a speed drawn from settings.speed: the
  // tail of its streak starts at `from` and it dies as the head reaches `to`. A path too short
  // for settings.lifetime.min at that speed is flown slower, so it still shows. A tracer.
  void emitTowards(const glm::vec3& from, const glm::vec3& to);
  bool isPlaying() const { return playing_; }
  bool isEmitting() const;  // playing and not yet past a non-looping cycle
  bool isAlive() const { return isPlaying() || !particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  ParticleSprite sprite(const Particle& p) const;
  // Appends the sprites of every live particle (the renderer's per-frame list).
  void appendSprites(std::vector<ParticleSprite>& out) const;
  // Unparents the object keeping its world pose and stops emitting, so what is in flight plays
  // out where it is (the effect of a destroyed parent); with destroyWhenDone it then goes away.
  void detach();
  // Advances the system by dt seconds of game time (the engine does this in lateUpdate).
  void simulate(float dt);

  void awake() override;
  void start() override;  // plays when settings.playOnAwake (the fields are set by then)
  void lateUpdate() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  // Every enabled system on an active object (the renderer's list).
  static const std::vector<ParticleSystem*>& all();

 private:
  friend struct detail::EffectRegistry<ParticleSystem>;
  void seed();  // once, before the first particle
  void spawn(const glm::mat4& toWorld, const glm::quat& rotation);
  ParticleSprite makeSprite(const Particle& p, const glm::mat4& toWorld, const glm::quat& rotation) const;
  float random01();
  std::vector<Particle> particles_;
  float lightAge_ = -1;  // seconds since the light flashed (negative: dark)
  bool playing_ = false;
  float time_ = 0;             // seconds since play(), delay included
  float rateCarry_ = 0;        // fraction of a particle owed by the rate
  int cycle_ = 0;              // cycles whose bursts have fired are < cycle_ ...
  std::size_t nextBurst_ = 0;  // ... and of cycle_ the bursts before this index
  std::uint64_t rng_ = 0;
  bool seeded_ = false;
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

// Adds one particle system per emitter of preset `name` to object (playing at start when the
// preset says so); returns the first.
ParticleSystem& addEffect(GameObject& object, const std::string& name);
// A new object at position and rotation (under parent when given) carrying preset `name`;
// with destroyWhenDone it goes away once it has played out.
GameObject& spawnEffect(const std::string& name, const glm::vec3& position,
                        const glm::quat& rotation = glm::quat(1, 0, 0, 0), Transform* parent = nullptr,
                        bool destroyWhenDone = true);

// A ribbon behind a moving object (the rocket's smoke): points are laid where the object has
// been and fade over `time` seconds, drawn as camera-facing segments.
class TrailRenderer : public Behaviour {
 public:
  float time = 1.0f;                          // seconds a point lives
  float startWidth = 0.3f, endWidth = 0.05f;  // at the newest and oldest point
  Color startColor = Color::white(), endColor = Color(1, 1, 1, 0);
  float minVertexDistance = 0.1f;  // metres between points
  bool emitting = true;            // lays points while moving
  bool additive = false;
  // The object is destroyed once it stopped emitting and its last point faded.
  bool autodestruct = false;
  static constexpr std::size_t kMaxPoints = 256;

  struct Point {
    glm::vec3 position;
    float born;  // game time
  };
  const std::vector<Point>& points() const { return points_; }
  void clear() { points_.clear(); }
  // Unparents keeping the world pose and stops emitting; the ribbon fades where it is.
  void detach();
  // The segment between points i and i + 1 as a sprite (i < points().size() - 1).
  ParticleSprite segment(std::size_t i) const;

  void lateUpdate() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static const std::vector<TrailRenderer*>& all();

 private:
  friend struct detail::EffectRegistry<TrailRenderer>;
  std::vector<Point> points_;
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

// A textured quad lying on a surface (a bullet hole). It lies in its object's XY plane and
// shows its face along -Z: turned so that its back (-forward) points along a surface normal,
// it sits on that surface.
class Decal : public Behaviour {
 public:
  TexturePtr texture;  // none: the generated bullet hole
  Color color = Color::white();
  float size = 0.15f;  // metres across
  // Puts the decal at point with its face along normal (the rotation from -forward to the
  // normal), turned by spin degrees about the normal.
  void place(const glm::vec3& point, const glm::vec3& normal, float spin = 0.0f);
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  static const std::vector<Decal*>& all();
  // A generated 64×64 bullet hole: a dark hole, a torn rim and soot fading out.
  static const TexturePtr& bulletHoleTexture();

 private:
  friend struct detail::EffectRegistry<Decal>;
  std::size_t slot_ = static_cast<std::size_t>(-1);
};

// A ring of decals made once (children of its object, inactive until placed): each place()
// reuses the oldest, so a long fight never creates or destroys an object.
class DecalPool : public Behaviour {
 public:
  int capacity = 100;
  float size = 0.15f;
  TexturePtr texture;
  // Places the next decal (the oldest once all are in use) and returns it.
  // The decals are made at start (or by the first place()), once the fields are set.
  Decal& place(const glm::vec3& point, const glm::vec3& normal);
  int next() const { return next_; }
  const std::vector<Decal*>& decals();
  void start() override;

 private:
  void build();
  bool built_ = false;
  std::vector<Decal*> decals_;
  int next_ = 0;
};

}  // namespace ql
