// Navigation over Recast (mesh building), Detour (queries) and DetourCrowd (agents).
#include "platform/navigation.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

#include "platform/log.h"

namespace ql {

namespace {

// Detour takes its objects from its own allocator, so they must go back through its free
// functions; the default delete of unique_ptr would not match.
struct MeshFree {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct QueryFree {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};
struct CrowdFree {
  void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

// Recast's intermediate results of one build, freed together.
struct BuildScratch {
  // In the order the build fills them: solid voxels, the open space above them, region outlines,
  // polygons, and the finer heights over the polygons.
  rcHeightfield* solid = rcAllocHeightfield();
  rcCompactHeightfield* chf = rcAllocCompactHeightfield();
  rcContourSet* cset = rcAllocContourSet();
  rcPolyMesh* pmesh = rcAllocPolyMesh();
  rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
  BuildScratch() = default;
  // The destructor frees raw pointers, so a copy would free each of them twice.
  BuildScratch(const BuildScratch&) = delete;
  BuildScratch& operator=(const BuildScratch&) = delete;
  ~BuildScratch() {
    rcFreeHeightField(solid);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  }
};

// Detour's filter passes a polygon when its flags share a bit with the include flags, so a polygon
// left at 0 is closed to queries even with an include mask of 0xffff.
constexpr unsigned short kWalkFlag = 1;
// Sizes the stack arrays of calculatePath. A route through more polygons is cut at this many and
// comes back as Partial, since its last polygon is not the goal's.
constexpr int kMaxPathPolys = 256;

// Mesh data already built, by its input: a scene reloaded with the same static geometry and
// settings (every mission restart, every mission of a one-scene game) gets its mesh again
// without the rebuild. The few last inputs are kept, compared whole (not by hash alone).
class MeshCache {
 public:
  // The settings and triangles are the key; the data and the polygon count are what a hit returns.
  struct Entry {
    NavMeshSettings settings;
    std::vector<glm::vec3> triangles;
    std::vector<unsigned char> data;
    int polygons = 0;
  };

  // A copy of the data built from these triangles and settings, or false.
  bool find(const NavMeshSettings& s, const std::vector<glm::vec3>& tris, std::vector<unsigned char>& data,
            int& polygons) {
    // The cache is one for the whole process, so the lock is held through the copying too; an
    // entry can't be dropped halfway through a read.
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      // The sizes are compared first, so memcmp stays inside both arrays. The comparison is
      // bitwise: 0.0 against -0.0 is a miss, which costs a rebuild but never gives a wrong mesh.
      if (!same(it->settings, s) || it->triangles.size() != tris.size() ||
          std::memcmp(it->triangles.data(), tris.data(), tris.size() * sizeof(glm::vec3)) != 0)
        continue;
      // Moves the hit to the front without copying it, so the back of the list is the entry unused
      // for longest. The loop is left right after, so the moved iterator does no harm.
      entries_.splice(entries_.begin(), entries_, it);
      // A copy, because the mesh made from these bytes frees them and writes its links into them.
      data = entries_.front().data;
      polygons = entries_.front().polygons;
      return true;
    }
    return false;
  }

  void store(const NavMeshSettings& s, const std::vector<glm::vec3>& tris, const unsigned char* data, int size,
             int polygons) {
    std::lock_guard lock(mutex_);
    entries_.push_front({s, tris, std::vector<unsigned char>(data, data + size), polygons});
    // A fifth entry pushes out the one at the back, the least recently used.
    if (entries_.size() > kEntries) entries_.pop_back();
  }

 private:
  static constexpr std::size_t kEntries = 4;
  // the fields the mesh depends on (the crowd's size is not one)
  static bool same(const NavMeshSettings& a, const NavMeshSettings& b) {
    // Exact float comparison. A new setting that changes the mesh has to be added here, or a mesh
    // built with its old value would be returned.
    return a.agentRadius == b.agentRadius && a.agentHeight == b.agentHeight && a.maxClimb == b.maxClimb &&
           a.maxSlope == b.maxSlope && a.cellSize == b.cellSize && a.cellHeight == b.cellHeight;
  }
  std::mutex mutex_;
  std::list<Entry> entries_;
};

MeshCache& meshCache() {
  static MeshCache cache;
  return cache;
}

}  // namespace

struct NavigationSystem::Impl {
  // The query and the crowd keep pointers to the mesh. Members are destroyed in reverse order, so
  // declaring the mesh first makes it go last.
  std::unique_ptr<dtNavMesh, MeshFree> mesh;
  std::unique_ptr<dtNavMeshQuery, QueryFree> query;
  std::unique_ptr<dtCrowd, CrowdFree> crowd;
  dtQueryFilter filter;
  std::vector<NavMeshAgent*> agents;  // in the order they joined
  // Cleared before a build is tried, so a scene whose build fails does not try again at each
  // frame; sceneUnloaded sets it again.
  bool needBuild = true;
  double buildSeconds = 0;
  int polygons = 0;

  // Snaps p to the mesh within reach sideways and twice that up or down. On false, out is
  // untouched, though ref may have been written.
  bool nearest(const glm::vec3& p, float reach, dtPolyRef& ref, glm::vec3& out) const {
    if (!query) return false;
    // Half sizes of the search box: a reach of 2 looks 2 to each side and 4 up and down.
    const float ext[3] = {reach, 2 * reach, reach};
    float pt[3];
    ref = 0;
    // Detour reports success even when the box holds no polygon and leaves ref at 0, so both have
    // to be checked.
    if (dtStatusFailed(query->findNearestPoly(&p.x, ext, &filter, &ref, pt)) || !ref) return false;
    // Detour answers with the nearest point of any polygon whose bounds meet the box, which
    // may lie outside it
    if (std::hypot(pt[0] - p.x, pt[2] - p.z) > reach || std::abs(pt[1] - p.y) > 2 * reach) return false;
    out = {pt[0], pt[1], pt[2]};
    return true;
  }
};

// =============================================================================================
// The system

NavigationSystem::NavigationSystem(Engine& engine) : engine_(&engine), impl_(std::make_unique<Impl>()) {
  impl_->filter.setIncludeFlags(0xffff);
  impl_->filter.setExcludeFlags(0);
}

// Agents hold a plain pointer back and call remove through it when they are disabled or destroyed.
// Clearing it here keeps them from calling into a system that is gone.
NavigationSystem::~NavigationSystem() {
  for (NavMeshAgent* a : impl_->agents) {
    a->slot_ = -1;
    a->system_ = nullptr;
  }
}

// A scene's mesh is built at its first frame, or at first use when that comes sooner.
void NavigationSystem::ensureMesh() const {
  if (!impl_->needBuild) return;
  // Cleared even when there are no static colliders: geometry added later to the same scene needs
  // an explicit call of build.
  impl_->needBuild = false;
  // The const queries build lazily too, hence the cast; the first of them in a scene may take as
  // long as a whole build.
  if (!PhysicsWorld::of(*engine_).staticColliders().empty()) const_cast<NavigationSystem*>(this)->build();
}

bool NavigationSystem::hasMesh() const {
  ensureMesh();
  return impl_->mesh != nullptr;
}
int NavigationSystem::polygonCount() const {
  ensureMesh();
  return impl_->polygons;
}
// Does not trigger a build. A failed build leaves the time of the last successful one, and a cache
// hit counts as a build, with its short time.
double NavigationSystem::lastBuildSeconds() const { return impl_->buildSeconds; }
const dtNavMesh* NavigationSystem::detourMesh() const {
  ensureMesh();
  return impl_->mesh.get();
}

// Makes the mesh, its query and the crowd from mesh data (which the mesh then owns): nullptr,
// or the step that failed with none of them made.
const char* NavigationSystem::finish(const NavMeshSettings& s, unsigned char* data, int dataSize) {
  Impl& m = *impl_;
  m.mesh.reset(dtAllocNavMesh());
  // With this flag the mesh frees the data itself once init has succeeded. After a failure it is
  // still ours, so it is freed by hand below.
  if (dtStatusFailed(m.mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
    dtFree(data);
    m.mesh.reset();
    return "mesh";
  }
  m.query.reset(dtAllocNavMeshQuery());
  m.crowd.reset(dtAllocCrowd());
  // 4096 is the number of nodes one path search may use. The crowd gets room for at least one
  // agent and a largest radius of at least 1: an agentRadius of 0.3 gives 1, one of 0.8 gives 1.6.
  if (dtStatusFailed(m.query->init(m.mesh.get(), 4096)) ||
      !m.crowd->init(std::max(1, s.maxAgents), std::max(1.0f, s.agentRadius * 2), m.mesh.get())) {
    m.crowd.reset();
    m.query.reset();
    m.mesh.reset();
    return "query";
  }
  return nullptr;
}

// Builds from the colliders that are static now, replacing any present mesh. The old one is
// dropped first, so a failure or a scene without geometry leaves no mesh at all.
bool NavigationSystem::build() {
  Impl& m = *impl_;
  const auto started = std::chrono::steady_clock::now();
  impl_->needBuild = false;
  // agents leave the old crowd; they join the new one at their next frame
  for (NavMeshAgent* a : m.agents) {
    // Slots are indices into the crowd about to be freed, and the parameters sent to it mean
    // nothing to the next one.
    a->slot_ = -1;
    a->sent_ = {};
    // An agent that had a path asks for its destination again once it has joined the new crowd;
    // one whose status is Invalid has nothing to ask for, unless a request was already waiting.
    a->wantsPath_ = a->wantsPath_ || a->status_ != NavMeshPathStatus::Invalid;
  }
  // The users of the mesh go before the mesh.
  m.crowd.reset();
  m.query.reset();
  m.mesh.reset();
  m.polygons = 0;

  NavMeshSettings s = defaultSettings;
  // A surface in the scene replaces the default settings as a whole; the two are not merged field
  // by field.
  if (auto* surface = engine_->findObjectOfType<NavMeshSurface>()) s = surface->settings;
  PhysicsWorld& physics = PhysicsWorld::of(*engine_);
  std::vector<glm::vec3> tris;
  for (Collider* c : physics.staticColliders()) physics.appendTriangles(*c, tris);
  if (tris.empty()) {
    log::info("Navigation: no static geometry, no mesh");
    return false;
  }
  // Three vertices in a row make one triangle and none are shared, so a box of 12 triangles comes
  // as 36 vertices.
  const int nv = static_cast<int>(tris.size());
  const int nt = nv / 3;
  std::vector<unsigned char> cached;
  int cachedPolygons = 0;
  if (meshCache().find(s, tris, cached, cachedPolygons)) {
    // The mesh will release this block with dtFree, so it has to come from dtAlloc and not from
    // the vector or new.
    unsigned char* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(cached.size()), DT_ALLOC_PERM));
    std::memcpy(data, cached.data(), cached.size());
    if (const char* failed = finish(s, data, static_cast<int>(cached.size()))) {
      log::warning(fmt::format("Navigation: mesh build failed at {}", failed));
      return false;
    }
    m.polygons = cachedPolygons;
    m.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    log::info(fmt::format("Navigation: mesh of {} polygons from {} triangles", m.polygons, nt));
    return true;
  }
  // Recast wants indexed triangles. With no shared vertices the index list is simply 0, 1, 2 and
  // so on.
  std::vector<int> indices(static_cast<std::size_t>(nv));
  for (int i = 0; i < nv; ++i) indices[static_cast<std::size_t>(i)] = i;
  // Reads the vectors as one run of floats, which relies on vec3 being three packed floats and on
  // tris not growing from here on.
  const float* verts = &tris[0].x;

  rcConfig cfg{};
  // The lower bounds keep the divisions below away from zero and the grid from growing without
  // limit for tiny cells.
  cfg.cs = std::max(0.05f, s.cellSize);
  cfg.ch = std::max(0.02f, s.cellHeight);
  cfg.walkableSlopeAngle = std::clamp(s.maxSlope, 0.0f, 89.0f);
  // Sizes in whole cells, rounded to the strict side: height and radius up, climb down. With cells
  // of 0.3, a height of 2 becomes 7, a climb of 0.4 becomes 1 and a radius of 0.5 becomes 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
  // Twelve world units expressed in cells: 48 at a cell size of 0.25.
  cfg.maxEdgeLen = static_cast<int>(12.0f / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Region limits are counted in cells, so they shrink with the cell size: at 0.25, 64 cells are 4
  // square units and 400 are 25.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // The most Detour accepts per polygon; dtCreateNavMeshData refuses more.
  cfg.maxVertsPerPoly = 6;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  // The grid covers just the geometry's bounds, so its size follows from the level and cfg.cs,
  // which must be set by now.
  rcCalcBounds(verts, nv, cfg.bmin, cfg.bmax);
  rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

  rcContext ctx(false);
  BuildScratch b;
  // Zero means not walkable, and marking changes just the triangles that are flat enough. Steep
  // ones are still rasterized, so they stand as obstacles.
  std::vector<unsigned char> areas(static_cast<std::size_t>(nt), 0);
  // Names the first step that failed; while it is set, the later steps are skipped.
  const char* failed = nullptr;
  if (!rcCreateHeightfield(&ctx, *b.solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    failed = "heightfield";
  } else {
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nv, indices.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&ctx, verts, nv, indices.data(), areas.data(), nt, *b.solid, cfg.walkableClimb))
      failed = "rasterize";
  }
  if (!failed) {
    // This filter can make spans walkable (low steps within the climb), while the next two take
    // walkability away. Run after them, it could bring back spans they had ruled out.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *b.solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *b.solid);
    // Each step reads the result of the one before. Eroding by the agent's radius comes before the
    // regions, so that paths can later treat the agent as a point and still clear the walls.
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *b.solid, *b.chf))
      failed = "compact heightfield";
    else if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *b.chf)) failed = "erosion";
    else if (!rcBuildDistanceField(&ctx, *b.chf)) failed = "distance field";
    else if (!rcBuildRegions(&ctx, *b.chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) failed = "regions";
    else if (!rcBuildContours(&ctx, *b.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *b.cset)) failed = "contours";
    else if (!rcBuildPolyMesh(&ctx, *b.cset, cfg.maxVertsPerPoly, *b.pmesh)) failed = "polygons";
    else if (!rcBuildPolyMeshDetail(&ctx, *b.pmesh, *b.chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *b.dmesh))
      failed = "detail";
  }
  // Recast calls an empty result a success; it is caught here so that the log names the cause.
  if (!failed && b.pmesh->npolys == 0) failed = "walkable area (none)";
  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!failed) {
    // Recast leaves the flags for the caller to fill in. Without this the filter would refuse the
    // whole mesh.
    for (int i = 0; i < b.pmesh->npolys; ++i) b.pmesh->flags[i] = b.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    dtNavMeshCreateParams p{};
    p.verts = b.pmesh->verts;
    p.vertCount = b.pmesh->nverts;
    p.polys = b.pmesh->polys;
    p.polyAreas = b.pmesh->areas;
    p.polyFlags = b.pmesh->flags;
    p.polyCount = b.pmesh->npolys;
    p.nvp = b.pmesh->nvp;
    p.detailMeshes = b.dmesh->meshes;
    p.detailVerts = b.dmesh->verts;
    p.detailVertsCount = b.dmesh->nverts;
    p.detailTris = b.dmesh->tris;
    p.detailTriCount = b.dmesh->ntris;
    // World units here, unlike the cell counts of the same names in cfg.
    p.walkableHeight = s.agentHeight;
    p.walkableRadius = s.agentRadius;
    p.walkableClimb = s.maxClimb;
    // The polygon vertices are in cells; Detour needs this origin and the cell sizes to turn them
    // into world positions.
    rcVcopy(p.bmin, b.pmesh->bmin);
    rcVcopy(p.bmax, b.pmesh->bmax);
    p.cs = cfg.cs;
    p.ch = cfg.ch;
    p.buildBvTree = true;
    if (!dtCreateNavMeshData(&p, &data, &dataSize)) failed = "mesh data";
  }
  if (!failed) {
    // Stored before finish, which hands the data over: the mesh changes it in place, and a failed
    // init frees it.
    meshCache().store(s, tris, data, dataSize, b.pmesh->npolys);
    failed = finish(s, data, dataSize);
  }
  if (failed) {
    log::warning(fmt::format("Navigation: mesh build failed at {}", failed));
    m.crowd.reset();
    m.query.reset();
    m.mesh.reset();
    return false;
  }
  m.polygons = b.pmesh->npolys;
  m.buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // (no build time in the line: replays of a seed give the same log)
  log::info(fmt::format("Navigation: mesh of {} polygons from {} triangles", m.polygons, nt));
  return true;
}

bool NavigationSystem::samplePosition(const glm::vec3& position, float maxDistance, NavMeshHit* hit) const {
  ensureMesh();
  dtPolyRef ref;
  glm::vec3 p;
  if (!impl_->nearest(position, maxDistance, ref, p)) return false;
  // The distance is the full one in space, height included, while nearest limits the sideways and
  // the vertical offset separately.
  if (hit) *hit = {p, glm::distance(p, position)};
  return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them and pulls a straight line
// through it; the corners include both the start and the end point.
NavMeshPathStatus NavigationSystem::calculatePath(const glm::vec3& start, const glm::vec3& end,
                                                  std::vector<glm::vec3>& corners) const {
  ensureMesh();
  Impl& m = *impl_;
  corners.clear();
  dtPolyRef a, b;
  glm::vec3 pa, pb;
  if (!m.nearest(start, NavMeshAgent::kPlacementReach, a, pa) || !m.nearest(end, NavMeshAgent::kPlacementReach, b, pb))
    return NavMeshPathStatus::Invalid;
  dtPolyRef polys[kMaxPathPolys];
  int n = 0;
  // An unreachable goal is not a failure for Detour: it returns the chain to the polygon it found
  // nearest to the goal.
  if (dtStatusFailed(m.query->findPath(a, b, &pa.x, &pb.x, &m.filter, polys, &n, kMaxPathPolys)) || n == 0)
    return NavMeshPathStatus::Invalid;
  const bool complete = polys[n - 1] == b;
  glm::vec3 goal = pb;
  // The goal lies outside the chain then, so the path ends at the point of the last polygon
  // closest to it.
  if (!complete) m.query->closestPointOnPoly(polys[n - 1], &pb.x, &goal.x, nullptr);
  float pts[kMaxPathPolys * 3];
  unsigned char flags[kMaxPathPolys];
  dtPolyRef refs[kMaxPathPolys];
  int count = 0;
  m.query->findStraightPath(&pa.x, &goal.x, polys, n, pts, flags, refs, &count, kMaxPathPolys);
  for (int i = 0; i < count; ++i) corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
  return complete ? NavMeshPathStatus::Complete : NavMeshPathStatus::Partial;
}

void NavigationSystem::debugLines(std::vector<DebugLine>& out) const {
  ensureMesh();
  const dtNavMesh* mesh = impl_->mesh.get();
  if (!mesh) return;
  for (int t = 0; t < mesh->getMaxTiles(); ++t) {
    const dtMeshTile* tile = mesh->getTile(t);
    // Tile slots that hold nothing have no header.
    if (!tile || !tile->header) continue;
    for (int i = 0; i < tile->header->polyCount; ++i) {
      const dtPoly& poly = tile->polys[i];
      if (poly.getType() != DT_POLYTYPE_GROUND) continue;
      for (int j = 0; j < poly.vertCount; ++j) {
        const float* va = &tile->verts[poly.verts[j] * 3];
        // The modulo closes the outline: in a polygon of 4, edge 3 runs from vertex 3 back to 0.
        const float* vb = &tile->verts[poly.verts[(j + 1) % poly.vertCount] * 3];
        const bool border = poly.neis[j] == 0;
        // No neighbour across this edge means the rim of the mesh, drawn brighter. An inner edge
        // is emitted twice, once from each side. The small lift keeps the lines from sinking into
        // the floor.
        out.push_back({{va[0], va[1] + 0.05f, va[2]},
                       {vb[0], vb[1] + 0.05f, vb[2]},
                       border ? glm::vec3(0.1f, 0.9f, 0.9f) : glm::vec3(0.1f, 0.45f, 0.5f)});
      }
    }
  }
}

// Agents that outlive the scene stay listed and join the next crowd in animate. Unlike in build, a
// path under way is not asked for again, as its destination belonged to the old scene's mesh.
void NavigationSystem::sceneUnloaded(Scene&) {
  Impl& m = *impl_;
  for (NavMeshAgent* a : m.agents) a->slot_ = -1;
  m.crowd.reset();
  m.query.reset();
  m.mesh.reset();
  m.polygons = 0;
  m.needBuild = true;
}

// The first frame of a scene with level geometry builds its mesh.
void NavigationSystem::beginFrame() { ensureMesh(); }

// =============================================================================================
// Agents

namespace {

// An agent that is to stand (no target, or braked to a stop) steers nowhere, so it skips the
// crowd's velocity sampling, by far the dearest part of a crowd step: standing, it keeps zero
// velocity either way, and the crowd still pushes it out of the others' way.
dtCrowdAgentParams paramsOf(NavMeshAgent& a, float maxSpeed, bool steering = true) {
  dtCrowdAgentParams p{};
  p.radius = std::max(0.05f, a.radius);
  p.height = std::max(0.1f, a.height);
  p.maxAcceleration = std::max(0.0f, a.acceleration);
  p.maxSpeed = std::max(0.0f, maxSpeed);
  // Both ranges grow with the agent: a radius of 0.5 looks 6 units around for neighbours and walls
  // and 15 along the path for shortcuts.
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
  if (steering) p.updateFlags |= DT_CROWD_OBSTACLE_AVOIDANCE;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  p.userData = &a;
  return p;
}

// The target has been accepted but the crowd has not found its path yet; that happens during later
// crowd updates.
bool pending(const dtCrowdAgent& ag) {
  return ag.targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
         ag.targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

float remaining(const dtCrowdAgent& ag) {
  // Infinite while unknown, so that a caller comparing it with a stopping distance does not take
  // the agent for arrived. Without a target, or after a failed one, the answer is 0.
  if (pending(ag)) return std::numeric_limits<float>::infinity();
  if (ag.targetState != DT_CROWDAGENT_TARGET_VALID) return 0.0f;
  float d = 0;
  const float* p = ag.npos;
  // Adds up the legs from the agent through the known corners. From (0,0,0) through (3,0,0) to
  // (3,0,4) is 3 + 4 = 7; if that is not the path's end and the target is at (3,0,10), 6 more make
  // 13.
  for (int i = 0; i < ag.ncorners; ++i) {
    d += dtVdist(p, &ag.cornerVerts[i * 3]);
    p = &ag.cornerVerts[i * 3];
  }
  // the corner list stops after a few: the rest of the way as the crow flies
  if (ag.ncorners == 0 || !(ag.cornerFlags[ag.ncorners - 1] & DT_STRAIGHTPATH_END))
    d += dtVdist(p, ag.corridor.getTarget());
  return d;
}

}  // namespace

// Just lists the agent; it gets its place in the crowd from animate or from its first request,
// whichever comes first.
void NavigationSystem::add(NavMeshAgent& a) {
  if (a.system_ == this) return;
  a.system_ = this;
  a.slot_ = -1;
  a.sent_ = {};
  impl_->agents.push_back(&a);
}

void NavigationSystem::remove(NavMeshAgent& a) {
  if (a.system_ != this) return;
  if (a.slot_ >= 0 && impl_->crowd) impl_->crowd->removeAgent(a.slot_);
  a.slot_ = -1;
  a.system_ = nullptr;
  auto& v = impl_->agents;
  // Erasing keeps the others in the order they joined, which is the order animate handles them in.
  v.erase(std::remove(v.begin(), v.end(), &a), v.end());
}

// True means the target was taken or is waiting for a mesh, not that a path exists; the status is
// settled by later crowd steps.
bool NavigationSystem::request(NavMeshAgent& a) {
  ensureMesh();
  Impl& m = *impl_;
  if (!m.crowd) {
    // no mesh yet (the scene's first frame builds it): asked again once the agent joins
    a.wantsPath_ = true;
    return true;
  }
  // The transform sits baseOffset above the mesh, so this is subtracted on the way in and added
  // again on the way out.
  if (a.slot_ < 0 && !place(m, a, a.transform().position() - glm::vec3(0, a.baseOffset, 0))) return false;
  dtPolyRef ref;
  glm::vec3 target;
  if (!m.nearest(a.destination_, NavMeshAgent::kPlacementReach, ref, target)) {
    a.status_ = NavMeshPathStatus::Invalid;
    return false;
  }
  // From here on the destination is the point on the mesh, and a repeated request after a rebuild
  // or a warp starts from that.
  a.destination_ = target;
  a.wantsPath_ = false;
  // Provisional: animate changes it to Partial or Invalid when the crowd knows better.
  a.status_ = NavMeshPathStatus::Complete;
  return m.crowd->requestMoveTarget(a.slot_, ref, &target.x);
}

bool NavigationSystem::place(Impl& m, NavMeshAgent& a, const glm::vec3& at) {
  dtPolyRef ref;
  glm::vec3 p;
  if (!m.crowd || !m.nearest(at, NavMeshAgent::kPlacementReach, ref, p)) return false;
  const dtCrowdAgentParams params = paramsOf(a, a.speed);
  const int slot = m.crowd->addAgent(&p.x, &params);
  // The crowd is full; animate tries again at its next call.
  if (slot < 0) return false;
  a.slot_ = slot;
  // Forgets what was sent, so that animate sends the braked speed and steering in place of the
  // full speed used here.
  a.sent_ = {};
  const glm::vec3 shown = p + glm::vec3(0, a.baseOffset, 0);
  if (a.updatePosition) a.transform().setPosition(shown);
  // Remembered so that animate does not mistake this snap onto the mesh for a move by a script.
  a.written_ = shown;
  return true;
}

// First brings agents, scripted moves and parameters into the crowd, then steps it, then writes
// the results to the transforms.
void NavigationSystem::animate(float dt) {
  ensureMesh();
  Impl& m = *impl_;
  if (!m.crowd) return;
  // ---- join, follow scripted moves, parameters
  for (NavMeshAgent* a : std::vector<NavMeshAgent*>(m.agents)) {
    const glm::vec3 at = a->transform().position();
    if (a->slot_ < 0) {
      // An agent too far from the mesh stays out and is tried again at each call.
      if (!place(m, *a, at - glm::vec3(0, a->baseOffset, 0))) continue;
      if (a->wantsPath_) request(*a);
    } else if (a->updatePosition && glm::distance(at, a->written_) > 1e-3f) {
      // moved by a script: a short move drags the agent along the mesh, a long one warps it
      dtCrowdAgent* ag = m.crowd->getEditableAgent(a->slot_);
      const glm::vec3 to = at - glm::vec3(0, a->baseOffset, 0);
      // Measured from the position last written: moved by 0.3 it is dragged and held back by the
      // mesh's borders, moved by 5 it is warped.
      if (glm::distance(at, a->written_) < 1.0f) {
        ag->corridor.movePosition(&to.x, m.query.get(), &m.filter);
        // The corridor may have stopped short of the wanted point; the agent's own position has to
        // match it, or the two would drift apart.
        dtVcopy(ag->npos, ag->corridor.getPos());
        a->written_ = glm::vec3(ag->npos[0], ag->npos[1], ag->npos[2]) + glm::vec3(0, a->baseOffset, 0);
      } else {
        a->warp(at);
      }
    }
    // A warp that finds no place in the crowd leaves the agent without a slot.
    if (a->slot_ < 0) continue;
    const dtCrowdAgent* ag = m.crowd->getAgent(a->slot_);
    const float left = remaining(*ag);
    // brakes so as to come to a stand at the stopping distance
    float maxSpeed = a->isStopped ? 0.0f : a->speed;
    // The speed from which the acceleration can still stop in the distance left, the root of 2ad.
    // With acceleration 8 and 4 units to go it is 8, with 0.25 to go it is 2, and at the stopping
    // distance it is 0.
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID && std::isfinite(left))
      maxSpeed = std::min(
          maxSpeed, std::sqrt(2.0f * std::max(0.1f, a->acceleration) * std::max(0.0f, left - a->stoppingDistance)));
    const bool steering = maxSpeed > 1e-3f && (ag->targetState == DT_CROWDAGENT_TARGET_VALID ||
                                               ag->targetState == DT_CROWDAGENT_TARGET_VELOCITY || pending(*ag));
    const NavMeshAgent::SentParams wanted{maxSpeed, a->acceleration, a->radius, a->height, steering};
    // Parameters go to the crowd when they differ from the last ones sent, so an agent walking
    // steadily costs nothing here.
    if (!(wanted == a->sent_)) {
      const dtCrowdAgentParams params = paramsOf(*a, maxSpeed, steering);
      m.crowd->updateAgentParameters(a->slot_, &params);
      a->sent_ = wanted;
    }
  }
  // With time standing still, agents have joined and have their parameters, but nothing moves and
  // no transform is written.
  if (dt <= 0) return;
  m.crowd->update(dt, nullptr);

  // ---- results into the transforms
  for (NavMeshAgent* a : m.agents) {
    if (a->slot_ < 0) continue;
    const dtCrowdAgent* ag = m.crowd->getAgent(a->slot_);
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID)
      a->status_ = ag->partial ? NavMeshPathStatus::Partial : NavMeshPathStatus::Complete;
    else if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) a->status_ = NavMeshPathStatus::Invalid;
    Transform& t = a->transform();
    if (a->updatePosition) {
      const glm::vec3 p(ag->npos[0], ag->npos[1] + a->baseOffset, ag->npos[2]);
      t.setPosition(p);
      // Has to equal what the transform was given, or the next call would see a scripted move.
      a->written_ = p;
    }
    if (a->updateRotation) {
      const glm::vec3 v(ag->vel[0], 0, ag->vel[2]);
      // Below this speed the direction is mostly noise, so the agent keeps its heading.
      if (glm::length(v) > 0.1f) {
        const glm::quat want = lookRotation(glm::normalize(v));
        const glm::quat have = t.rotation();
        // q and -q are the same rotation, hence the absolute value, and rounding can push the dot
        // product above 1, where acos gives no number. A dot of 0.707 gives 45 degrees, doubled to
        // a turn of 90.
        const float angle = glm::degrees(2.0f * std::acos(std::min(1.0f, std::abs(glm::dot(want, have)))));
        const float step = a->angularSpeed * dt;
        // Turns by at most angularSpeed degrees per second: 120 over 0.05 s is 6 degrees, so a
        // turn of 90 advances by 6/90. Tiny angles are finished at once, which keeps the division
        // away from zero.
        t.setRotation(angle <= step || angle < 1e-3f ? want : glm::slerp(have, want, step / angle));
      }
    }
  }
}

void NavMeshSurface::awake() { NavigationSystem::of(engine()); }

// ---------------------------------------------------------------------------------------------
// NavMeshAgent

NavMeshAgent::NavMeshAgent() = default;
// remove clears system_, so whichever of onDisable, onDestroy and the destructor comes first does
// the work and the others find nothing to do.
NavMeshAgent::~NavMeshAgent() {
  if (system_) system_->remove(*this);
}
void NavMeshAgent::onEnable() { NavigationSystem::of(engine()).add(*this); }
void NavMeshAgent::onDisable() {
  if (system_) system_->remove(*this);
}
void NavMeshAgent::onDestroy() {
  if (system_) system_->remove(*this);
}

namespace {
// Null while the agent has no place in a crowd; the callers each have an answer for that. The
// pointer must not be kept, as a rebuild frees the crowd.
const dtCrowdAgent* crowdAgent(const NavigationSystem* s, int slot) {
  if (!s || slot < 0 || !s->impl().crowd) return nullptr;
  return s->impl().crowd->getAgent(slot);
}
}  // namespace

bool NavMeshAgent::setDestination(const glm::vec3& target) {
  if (!system_) return false;
  const glm::vec3 before = destination_;
  // request reads the target from the member, so it is set first and put back if the request is
  // refused.
  destination_ = target;
  if (system_->request(*this)) return true;
  destination_ = before;
  return false;
}

// Drops a waiting request as well, and the Invalid status keeps build from asking for the old
// destination again.
void NavMeshAgent::resetPath() {
  wantsPath_ = false;
  status_ = NavMeshPathStatus::Invalid;
  if (system_ && slot_ >= 0 && system_->impl().crowd) system_->impl().crowd->resetMoveTarget(slot_);
}

float NavMeshAgent::remainingDistance() const {
  if (wantsPath_) return std::numeric_limits<float>::infinity();
  const dtCrowdAgent* ag = crowdAgent(system_, slot_);
  return ag ? remaining(*ag) : 0.0f;
}

bool NavMeshAgent::hasPath() const {
  const dtCrowdAgent* ag = crowdAgent(system_, slot_);
  return ag && ag->targetState == DT_CROWDAGENT_TARGET_VALID;
}

bool NavMeshAgent::pathPending() const {
  if (wantsPath_) return true;
  const dtCrowdAgent* ag = crowdAgent(system_, slot_);
  return ag && pending(*ag);
}

glm::vec3 NavMeshAgent::velocity() const {
  const dtCrowdAgent* ag = crowdAgent(system_, slot_);
  return ag ? glm::vec3(ag->vel[0], ag->vel[1], ag->vel[2]) : glm::vec3(0.0f);
}

// Does nothing for an agent outside the crowd. With all three set, velocity and desiredVelocity
// return the new value before the next crowd step.
void NavMeshAgent::setVelocity(const glm::vec3& v) {
  if (!system_ || slot_ < 0 || !system_->impl().crowd) return;
  dtCrowdAgent* ag = system_->impl().crowd->getEditableAgent(slot_);
  dtVcopy(ag->vel, &v.x);
  dtVcopy(ag->nvel, &v.x);
  dtVcopy(ag->dvel, &v.x);
}

glm::vec3 NavMeshAgent::desiredVelocity() const {
  const dtCrowdAgent* ag = crowdAgent(system_, slot_);
  return ag ? glm::vec3(ag->dvel[0], ag->dvel[1], ag->dvel[2]) : glm::vec3(0.0f);
}

// With updatePosition off the crowd's position runs ahead of the transform, and this is where a
// caller can read it.
glm::vec3 NavMeshAgent::nextPosition() const {
  const dtCrowdAgent* ag = crowdAgent(system_, slot_);
  return ag ? glm::vec3(ag->npos[0], ag->npos[1] + baseOffset, ag->npos[2]) : transform().position();
}

bool NavMeshAgent::warp(const glm::vec3& position) {
  if (!system_ || !system_->impl().crowd) return false;
  NavigationSystem::Impl& m = system_->impl();
  dtPolyRef ref;
  glm::vec3 p;
  // Checked before anything is changed: a target off the mesh leaves the agent where it was, path
  // included.
  if (!m.nearest(position - glm::vec3(0, baseOffset, 0), kPlacementReach, ref, p)) return false;
  // Must be read before the slot is given up, because both answers come from the crowd's agent.
  const bool moving = hasPath() || pathPending();
  if (slot_ >= 0) m.crowd->removeAgent(slot_);
  slot_ = -1;
  if (!NavigationSystem::place(m, *this, p)) return false;
  // destination_ still holds the old target, so the agent sets out for it again from the new
  // place.
  if (moving) system_->request(*this);
  return true;
}

}  // namespace ql
