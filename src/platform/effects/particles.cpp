// Particle systems: emission by rate and bursts over looping or single cycles, particles moved
// in world or emitter space under gravity and drag, each system with its own generator seeded
// from the run's random source, and clean-up once an effect has played out.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/effects.h"
#include "platform/effects/registry.h"
#include "platform/render.h"

namespace ql {

namespace {
constexpr float kGravity = 9.81f;
constexpr float kPi = 3.14159265358979f;

using Registry = detail::EffectRegistry<ParticleSystem>;

// splitmix64: small, fast and good enough for spreading particles.
std::uint64_t nextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

float ParticleSystem::random01() { return static_cast<float>(nextRandom(rng_) >> 40) / 16777216.0f; }

void ParticleSystem::seed() {
  if (seeded_) return;
  rng_ = randomSeed ? randomSeed : random().generator()();
  seeded_ = true;
}

void ParticleSystem::play() {
  seed();
  playing_ = true;
  if (settings.lightIntensity > 0) {
    PointLight* light = gameObject().getComponent<PointLight>();
    if (!light) light = &gameObject().addComponent<PointLight>();
    light->color = settings.lightColor;
    light->range = settings.lightRange;
    light->intensity = settings.lightIntensity;
    light->setEnabled(true);
    lightAge_ = 0;
  }
  time_ = 0;
  rateCarry_ = 0;
  cycle_ = 0;
  nextBurst_ = 0;
  // Room for as many as can live at once (bursts of the cycles a particle outlives plus the
  // rate over a lifetime), so emitting never reallocates; a short effect reserves little.
  const ParticleSettings& st = settings;
  double perCycle = 0;
  for (const ParticleSettings::Burst& b : st.bursts) perCycle += b.count;
  const double cycles = st.looping ? std::ceil(st.lifetime.max / std::max(st.duration, 1e-3f)) + 1 : 1;
  const double alive = perCycle * cycles + std::ceil(st.rate * st.lifetime.max) + 1;
  particles_.reserve(
      static_cast<std::size_t>(std::clamp(alive, 1.0, static_cast<double>(std::max(1, st.maxParticles)))));
}

void ParticleSystem::stop(bool clearToo) {
  playing_ = false;
  if (clearToo) clear();
}

void ParticleSystem::clear() { particles_.clear(); }

bool ParticleSystem::isEmitting() const {
  return playing_ && (settings.looping || time_ - settings.startDelay < settings.duration);
}

void ParticleSystem::emit(int count) {
  seed();
  if (count <= 0) return;
  const Transform& t = transform();
  const glm::mat4 toWorld = t.localToWorldMatrix();
  const glm::quat rotation = t.rotation();
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < settings.maxParticles; ++i)
    spawn(toWorld, rotation);
}

void ParticleSystem::emitAt(const glm::vec3& position, const glm::quat& rotation, int count) {
  seed();
  const glm::mat4 toWorld = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < settings.maxParticles; ++i)
    spawn(toWorld, rotation);
}

void ParticleSystem::burstAt(const glm::vec3& position, const glm::quat& rotation) {
  int count = 0;
  for (const ParticleSettings::Burst& b : settings.bursts) count += b.count;
  emitAt(position, rotation, count);
}

void ParticleSystem::emitTowards(const glm::vec3& from, const glm::vec3& to) {
  seed();
  if (static_cast<int>(particles_.size()) >= settings.maxParticles) return;
  const ParticleSettings& s = settings;
  const glm::vec3 path = to - from;
  const float distance = glm::length(path);
  if (distance < 1e-4f) return;
  const glm::vec3 dir = path / distance;
  auto pick = [this](const FloatRange& r) { return r.min + (r.max - r.min) * random01(); };
  Particle p;
  p.size = pick(s.size);
  // The streak reaches its half length (speed × stretch / 2) and its cap (half its width)
  // either side of the particle: the tail starts at `from`, and the particle dies once the head
  // is at `to`. A path too short to show for the shortest lifetime at full speed is flown slower
  // (and so with a shorter streak), still ending at `to`.
  const float shortest = std::max(s.lifetime.min, 1e-3f);
  const float slowest = std::max(distance - p.size, 1e-3f) / (s.stretch + shortest);
  const float speed = std::max(std::min(pick(s.speed), slowest), 1e-3f);
  const float half = std::min(speed * s.stretch * 0.5f + p.size * 0.5f, distance * 0.5f);
  p.position = from + dir * half;
  p.velocity = dir * speed;
  p.lifetime = std::max((distance - 2.0f * half) / speed, 1e-3f);
  p.rotation = pick(s.rotation);
  p.angularVelocity = pick(s.angularVelocity);
  p.seed = random01();
  particles_.push_back(p);
}

void ParticleSystem::spawn(const glm::mat4& toWorld, const glm::quat& rotation) {
  const ParticleSettings& s = settings;
  auto pick = [this](const FloatRange& r) { return r.min + (r.max - r.min) * random01(); };
  // Direction and start point in the emitter's frame (+Z forward).
  glm::vec3 dir(0, 0, 1), pos(0.0f);
  if (s.shape == ParticleSettings::Shape::Sphere) {
    const float z = random01() * 2 - 1, a = random01() * 2 * kPi, r = std::sqrt(std::max(0.0f, 1 - z * z));
    dir = {r * std::cos(a), r * std::sin(a), z};
    pos = dir * (s.radius * std::cbrt(random01()));
  } else if (s.shape == ParticleSettings::Shape::Cone) {
    // Even over the cone's cap: cos of the angle from the axis drawn evenly.
    const float cosMax = std::cos(glm::radians(std::min(s.angle, 180.0f)));
    const float z = 1 - random01() * (1 - cosMax), a = random01() * 2 * kPi;
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    dir = {r * std::cos(a), r * std::sin(a), z};
    const float d = s.radius * std::sqrt(random01()), b = random01() * 2 * kPi;
    pos = {d * std::cos(b), d * std::sin(b), 0};
  }
  Particle p;
  const float speed = pick(s.speed);
  if (s.space == ParticleSettings::Space::World) {
    p.position = glm::vec3(toWorld * glm::vec4(pos, 1.0f));
    p.velocity = rotation * dir * speed;
  } else {
    p.position = pos;
    p.velocity = dir * speed;
  }
  p.lifetime = std::max(1e-3f, pick(s.lifetime));
  p.size = pick(s.size);
  p.rotation = pick(s.rotation);
  p.angularVelocity = pick(s.angularVelocity);
  p.seed = random01();
  particles_.push_back(p);
}

void ParticleSystem::simulate(float dt) {
  if (dt < 0) dt = 0;
  const ParticleSettings& s = settings;
  // Existing particles age and move.
  glm::vec3 gravity(0, -kGravity * s.gravity, 0);
  if (s.space == ParticleSettings::Space::Local) gravity = glm::inverse(transform().rotation()) * gravity;
  const float keep = std::max(0.0f, 1.0f - s.drag * dt);
  const bool floored = s.space == ParticleSettings::Space::World && !std::isnan(floorHeight);
  for (std::size_t i = 0; i < particles_.size();) {
    Particle& p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) {
      p = particles_.back();  // order does not matter: the renderer sorts by depth
      particles_.pop_back();
      continue;
    }
    p.velocity = (p.velocity + gravity * dt) * keep;
    p.position += p.velocity * dt;
    p.rotation += p.angularVelocity * dt;
    if (floored && p.position.y < floorHeight) {
      p.position.y = floorHeight;
      if (p.velocity.y < 0) {
        // Landing: it bounces back up with its share of the speed it fell at, or lies still
        // once that is too little to leave the floor for a frame.
        const float up = -p.velocity.y * s.bounce;
        p.velocity.x *= 0.5f;
        p.velocity.z *= 0.5f;
        p.velocity.y = up;
        if (up < kGravity * std::max(s.gravity, 0.0f) * dt * 2.0f) {
          p.velocity = glm::vec3(0.0f);
          p.angularVelocity = 0;
        }
      }
    }
    ++i;
  }
  if (!playing_) return;
  // Emission over [t0, t1] of cycle time.
  float t0 = time_ - s.startDelay;
  time_ += dt;
  const float t1 = time_ - s.startDelay;
  if (t1 < 0) return;
  t0 = std::max(t0, 0.0f);
  const float active = s.looping ? t1 - t0 : std::max(0.0f, std::min(t1, s.duration) - std::min(t0, s.duration));
  rateCarry_ += s.rate * active;
  const int fromRate = static_cast<int>(rateCarry_);
  rateCarry_ -= static_cast<float>(fromRate);
  emit(fromRate);
  for (;;) {
    if (nextBurst_ < s.bursts.size()) {
      const ParticleSettings::Burst& b = s.bursts[nextBurst_];
      if (b.time > s.duration && s.looping) {  // beyond a looping cycle: never due
        nextBurst_ = s.bursts.size();
        continue;
      }
      if (static_cast<float>(cycle_) * s.duration + b.time > t1) break;
      emit(b.count);
      ++nextBurst_;
      continue;
    }
    if (!s.looping || static_cast<float>(cycle_ + 1) * s.duration > t1) break;
    ++cycle_;
    nextBurst_ = 0;
  }
  if (!s.looping && t1 >= s.duration && nextBurst_ >= s.bursts.size()) playing_ = false;
}

ParticleSprite ParticleSystem::sprite(const Particle& p) const {
  return makeSprite(p, transform().localToWorldMatrix(), transform().rotation());
}

void ParticleSystem::appendSprites(std::vector<ParticleSprite>& out) const {
  const glm::mat4 toWorld = transform().localToWorldMatrix();
  const glm::quat rotation = transform().rotation();
  for (const Particle& p : particles_) out.push_back(makeSprite(p, toWorld, rotation));
}

ParticleSprite ParticleSystem::makeSprite(const Particle& p, const glm::mat4& toWorld,
                                          const glm::quat& rotation) const {
  const ParticleSettings& s = settings;
  const float life = p.lifeFraction();
  ParticleSprite out;
  const bool local = s.space == ParticleSettings::Space::Local;
  out.position = local ? glm::vec3(toWorld * glm::vec4(p.position, 1.0f)) : p.position;
  out.size = p.size * s.sizeOverLife.evaluate(life);
  out.color = s.color * s.colorOverLife.evaluate(life);
  out.rotation = p.rotation;
  out.look = s.look;
  out.additive = s.additive;
  out.seed = p.seed;
  if (s.stretch > 0) {
    const glm::vec3 v = local ? rotation * p.velocity : p.velocity;
    out.axis = v * (s.stretch * 0.5f);
    // Never shorter than the sprite is wide.
    const float len = glm::length(out.axis);
    if (len < out.size * 0.5f) out.axis = len > 1e-6f ? out.axis * (out.size * 0.5f / len) : glm::vec3(0.0f);
  }
  return out;
}

void ParticleSystem::detach() {
  transform().setParent(nullptr, true);
  stop();
}

void ParticleSystem::awake() { bind("Play", &ParticleSystem::play); }

void ParticleSystem::start() {
  if (settings.playOnAwake && !playing_) play();
}

void ParticleSystem::lateUpdate() {
  const bool wasAlive = isAlive();
  const float dt = static_cast<float>(engine().time().deltaTime);
  simulate(dt);
  if (lightAge_ >= 0) {
    // The flash fades as the square of the time left.
    lightAge_ += dt;
    if (PointLight* light = gameObject().getComponent<PointLight>()) {
      const float left = 1.0f - lightAge_ / std::max(settings.lightDuration, 1e-3f);
      if (left <= 0) {
        light->setEnabled(false);
        lightAge_ = -1;
      } else {
        light->intensity = settings.lightIntensity * left * left;
      }
    }
  }
  if (!destroyWhenDone || !wasAlive || isAlive()) return;
  for (ParticleSystem* other : gameObject().getComponents<ParticleSystem>())
    if (other->isAlive()) return;
  engine().destroy(gameObject());
}

ParticleSystem& addEffect(GameObject& object, const std::string& name) {
  ParticleSystem* first = nullptr;
  for (const ParticleSettings& s : effectPreset(name)) {
    ParticleSystem& p = object.addComponent<ParticleSystem>();
    p.settings = s;
    if (!first) first = &p;
  }
  return *first;
}

GameObject& spawnEffect(const std::string& name, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent, bool destroyWhenDone) {
  const std::vector<ParticleSettings>& layers = effectPreset(name);  // throws before anything is made
  GameObject& o = engine().createObject(name);
  if (parent) o.transform().setParent(parent, false);
  o.transform().setPosition(position);
  o.transform().setRotation(rotation);
  for (const ParticleSettings& s : layers) {
    ParticleSystem& p = o.addComponent<ParticleSystem>();
    p.settings = s;
    p.destroyWhenDone = destroyWhenDone;
  }
  return o;
}

void ParticleSystem::onEnable() { Registry::add(this); }
void ParticleSystem::onDisable() { Registry::remove(this); }
void ParticleSystem::onDestroy() { onDisable(); }
const std::vector<ParticleSystem*>& ParticleSystem::all() { return Registry::list(); }

}  // namespace ql
