// Navigation as scripts address it: a navigation mesh built from the scene's static level
// geometry, and NavMeshAgent components that walk it, avoiding each other as a crowd. The
// implementation (src/platform/nav/) runs over Recast, Detour and DetourCrowd.
//
// The mesh is built at the first frame of a scene that has static colliders (the physics
// world's level geometry), or at its first use if that comes sooner, with the scene's
// NavMeshSurface settings if it has one, and again when asked. Agents move in the engine's animation pass (after update and routines, before
// lateUpdate) by the scaled frame time. Main thread only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/physics.h"

class dtNavMesh;

namespace ql {

struct NavMeshSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float maxClimb = 0.4f;   // the highest step an agent walks up
  float maxSlope = 45.0f;  // degrees
  float cellSize = 0.2f;   // horizontal resolution of the mesh
  float cellHeight = 0.1f;
  int maxAgents = 256;
};

// A scene's navigation settings (one object in the scene carries it). Its scene's mesh is built
// at the scene's first frame even before any agent asks for it.
class NavMeshSurface : public Behaviour {
 public:
  NavMeshSettings settings;
  void awake() override;
};

struct NavMeshHit {
  glm::vec3 position{0.0f};
  float distance = 0.0f;
};

enum class NavMeshPathStatus { Complete, Partial, Invalid };

// An agent on the mesh. Setting a destination queues a path request; the crowd works through
// queued requests a bounded amount each frame, so many agents asking at once cost no spike.
//
// Off the mesh: an agent placed away from the mesh snaps to the nearest mesh point within
// kPlacementReach (horizontally; twice that vertically); with none that near it stays where it
// is, isOnNavMesh() is false and setDestination fails. A destination off the mesh is replaced by
// its nearest mesh point within the same reach, or the request fails (setDestination returns
// false, pathStatus Invalid). An unreachable destination gives a Partial path to the reachable
// point nearest to it; the agent walks there and stops.
class NavMeshAgent : public Behaviour {
 public:
  static constexpr float kPlacementReach = 3.0f;

  NavMeshAgent();
  ~NavMeshAgent() override;

  float speed = 3.5f;           // top speed, m/s
  float acceleration = 8.0f;    // m/s²
  float angularSpeed = 120.0f;  // degrees per second, when updateRotation
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  float height = 2.0f;
  float baseOffset = 0.0f;     // the transform sits this far above the mesh
  bool isStopped = false;      // keeps the path but brakes to a stand
  bool updatePosition = true;  // the agent moves the transform
  bool updateRotation = true;  // the agent turns the transform toward where it goes

  // False (and nothing changes) when the agent is off the mesh or the destination has no mesh
  // point within reach.
  bool setDestination(const glm::vec3& target);
  glm::vec3 destination() const { return destination_; }
  void resetPath();
  // Distance left along the path; infinity while the path is pending, 0 without a path.
  float remainingDistance() const;
  bool hasPath() const;
  bool pathPending() const;
  NavMeshPathStatus pathStatus() const { return status_; }
  glm::vec3 velocity() const;
  void setVelocity(const glm::vec3& v);
  glm::vec3 desiredVelocity() const;
  // Where the simulation has the agent (equal to the transform when updatePosition).
  glm::vec3 nextPosition() const;
  // Moves the agent to the mesh point nearest position (within reach) at once, keeping its
  // destination; false when there is none.
  bool warp(const glm::vec3& position);
  bool isOnNavMesh() const { return slot_ >= 0; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class NavigationSystem;
  int slot_ = -1;           // crowd agent index
  bool placed_ = false;     // tried to join the crowd
  bool wantsPath_ = false;  // a destination waits for the agent to join
  glm::vec3 destination_{0.0f};
  NavMeshPathStatus status_ = NavMeshPathStatus::Invalid;
  glm::vec3 written_{0.0f};  // the position last put into the transform
  // The parameters last given to the crowd (a top speed of -1: none yet).
  struct SentParams {
    float maxSpeed = -1, acceleration = 0, radius = 0, height = 0;
    bool steering = false;
    bool operator==(const SentParams&) const = default;
  };
  SentParams sent_;
  class NavigationSystem* system_ = nullptr;
};

// Lines for the debug view: the mesh's polygon edges.
class NavigationSystem : public EngineSystem {
 public:
  explicit NavigationSystem(Engine& engine);
  ~NavigationSystem() override;
  static NavigationSystem& of(Engine& engine) { return engine.facility<NavigationSystem>(); }
  static NavigationSystem& current() { return of(Engine::current()); }

  // Settings for builds without a NavMeshSurface in the scene.
  NavMeshSettings defaultSettings;

  // Builds the mesh now from the static colliders (false, with a log line, when there is no
  // walkable geometry). Agents on the old mesh are placed again. The same triangles and mesh
  // settings as one of the last few builds in this process reuse that build's mesh data.
  bool build();
  bool hasMesh() const;
  int polygonCount() const;
  double lastBuildSeconds() const;

  // The mesh point nearest position within maxDistance (horizontally; twice that vertically).
  bool samplePosition(const glm::vec3& position, float maxDistance, NavMeshHit* hit) const;
  // A path's corners from start to end (both snapped to the mesh); Partial when end is not
  // reachable, Invalid when either has no mesh point near.
  NavMeshPathStatus calculatePath(const glm::vec3& start, const glm::vec3& end, std::vector<glm::vec3>& corners) const;

  void debugLines(std::vector<DebugLine>& out) const;
  // The Detour mesh itself (benchmarks measure a bare crowd on it); nullptr without one.
  const dtNavMesh* detourMesh() const;

  void beginFrame() override;
  void animate(float dt) override;
  void sceneUnloaded(Scene& scene) override;

  // used by agents
  void add(NavMeshAgent& a);
  void remove(NavMeshAgent& a);
  bool request(NavMeshAgent& a);
  struct Impl;
  // Puts an agent into the crowd at the mesh point nearest at, if one is in reach.
  static bool place(Impl& m, NavMeshAgent& a, const glm::vec3& at);
  Impl& impl() const { return *impl_; }

 private:
  void ensureMesh() const;
  const char* finish(const NavMeshSettings& s, unsigned char* data, int dataSize);
  Engine* engine_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ql
