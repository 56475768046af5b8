// The engine: object ownership, the frame loop, hook lists, delayed calls, routines and scenes.
#include "platform/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <queue>
#include <unordered_set>

#include "platform/web.h"

namespace ql {

namespace {
// The engine constructed last. The constructor overwrites it, and a destructor clears it only
// while it still points to that same engine, so destroying an older engine leaves a newer one
// current. The awaitables find their engine through it.
Engine* gCurrent = nullptr;

// Hook values serve as bit masks. They have to be distinct single bits below 256, or the shifted
// switch bits would overlap. A hook with value 4 would get the on switch 1024 and the off switch
// 262144.
constexpr std::uint32_t bit(Hook h) { return static_cast<std::uint32_t>(h); }
// The explicit switches in Behaviour::missing_, above the detection bits.
constexpr std::uint32_t onBit(Hook h) { return bit(h) << 8; }
constexpr std::uint32_t offBit(Hook h) { return bit(h) << 16; }

// How many component hooks are running (main thread only): while one is, destroyImmediate keeps
// the destroyed objects' memory until the end of the frame, since a dispatch up the stack may
// still hold pointers to them.
int gHookDepth = 0;

// The engine's line for an exception out of a hook.
[[gnu::cold, gnu::noinline]] void logHookError(const Behaviour& b, const char* hook, const std::exception& e) {
  log::error(fmt::format("{} in {}.{}: {}", "Exception", b.name(), hook, e.what()));
}

// Runs a hook; an exception is logged (as the engine does) and the frame goes on.
template <class F>
void guarded(const Behaviour& b, const char* hook, F&& f) {
  // Nested hooks add up: an Awake caused by object creation inside an Update runs at depth 2, and
  // the depth returns to zero when the outermost hook is done.
  ++gHookDepth;
  try {
    f();
  } catch (const std::exception& e) {
    logHookError(b, hook, e);
  }
  --gHookDepth;
}
}  // namespace

// =============================================================================================
// Engine state

struct Engine::Impl {
  Engine* self = nullptr;
  // Unique per engine of the process: a late completion compares it, since a new engine may sit
  // at the address of one that is gone.
  std::uint64_t serial = 0;

  // ---- objects, in creation order (null holes compacted at the end of the frame)
  std::vector<std::unique_ptr<GameObject>> objects;
  // Set when destroyObjects empties a slot, so that compactObjects can return at once on frames
  // where nothing was freed.
  bool objectHoles = false;
  // Non-owning lists by tag. Inactive objects stay in them and are filtered out at lookup;
  // destroyed ones are removed before their memory goes.
  std::unordered_map<std::string, std::vector<GameObject*>> tags;

  // ---- hook lists
  struct HookList {
    Hook hook;
    // Call order is the order of entry. An item whose listed_ bit is clear is skipped by dispatch
    // and leaves the vector at the next compaction, which dirty asks for.
    std::vector<Behaviour*> items;
    bool dirty = false;
  };
  HookList update{Hook::Update, {}, false};
  HookList fixed{Hook::FixedUpdate, {}, false};
  HookList late{Hook::LateUpdate, {}, false};
  HookList gui{Hook::Gui, {}, false};
  HookList ik{Hook::AnimatorIK, {}, false};
  // Points into this same Impl, so an Impl must not be copied or moved; the engine holds it
  // through a unique_ptr.
  HookList* lists[5] = {&update, &fixed, &late, &gui, &ik};
  // Bits a component is physically present in (an entry may be stale until compaction).
  std::unordered_map<const Behaviour*, std::uint32_t> present;

  // Components whose OnEnable has run but whose Start has not. The startQueued_ flag keeps a
  // component from being queued twice when it is switched off and on before the start pass.
  std::vector<Behaviour*> startQueue;
  // While above zero, added components collect in awaitingAwake instead of waking at once. Builds
  // may nest; the outermost endBuild wakes them.
  int buildDepth = 0;
  std::vector<Behaviour*> awaitingAwake;

  // ---- delayed calls
  struct InvokeEntry {
    Behaviour* owner;
    std::string name;
    double period;
  };
  // A heap entry. The comparison with std::greater puts the earliest time on top, and seq breaks
  // ties: of two entries due at 2.0 with seq 5 and 7, the one with 5 runs first. The id is an
  // invoke id in invokeHeap and a wake key in the two wake heaps.
  struct Due {
    double when;
    std::uint64_t seq;
    std::uint64_t id;
    std::int64_t frame;  // scheduled during (or after) this frame: eligible from the next
    bool operator>(const Due& o) const { return when != o.when ? when > o.when : seq > o.seq; }
  };
  using DueHeap = std::priority_queue<Due, std::vector<Due>, std::greater<Due>>;
  // The record of which delayed calls still exist. Cancelling erases the entry here and leaves the
  // heap alone; a popped heap entry whose id is missing here is dropped.
  std::unordered_map<std::uint64_t, InvokeEntry> invokes;
  DueHeap invokeHeap;
  std::uint64_t nextInvokeId = 1;
  std::uint64_t seq = 0;

  // ---- routines
  struct RoutineEntry {
    Behaviour* owner;
    Routine routine;
  };
  std::unordered_map<std::uint64_t, RoutineEntry> routines;
  std::uint64_t nextRoutineId = 1;
  // A suspended point of a routine. The handle may outlive its coroutine, so resume checks that
  // the id is still in routines before touching it.
  struct Wake {
    std::uint64_t id;
    std::coroutine_handle<> h;
    std::int64_t frame = 0;
  };
  std::unordered_map<std::uint64_t, Wake> wakes;  // by wake key
  std::uint64_t nextWakeKey = 1;
  // gameWakes is ordered by scaled game time and realWakes by real time, so a time scale of zero
  // holds back the first and not the second.
  DueHeap gameWakes, realWakes;
  std::vector<Wake> nextFrame;
  struct WhenWake {
    Wake w;
    std::function<bool()> pred;
  };
  std::vector<WhenWake> whens;
  std::vector<Wake> ready;  // request completions
  // Routines that ended or were stopped. One may be stopped from inside its own body, and a
  // coroutine's frame cannot be freed while it is executing, so they wait here until resumeDepth
  // is back to zero.
  std::vector<Routine> graveyard;
  std::vector<std::unique_ptr<GameObject>> condemned;  // destroyed inside a hook; freed at frame end
  int resumeDepth = 0;

  // ---- destruction
  struct DelayedDestroy {
    double when;
    Ref<GameObject> object;
  };
  std::vector<DelayedDestroy> delayedDestroys;
  std::vector<GameObject*> pendingDestroys;
  std::vector<Behaviour*> pendingComponentDestroys;

  // ---- scenes
  std::map<int, SceneDef> defs;
  // Held by pointer so that scene addresses stay the same while the vector grows: active, building
  // and the objects' scene_ are raw pointers to them.
  std::vector<std::unique_ptr<Scene>> scenes;
  Scene* active = nullptr;
  // Home of objects marked by dontDestroyOnLoad. It is not in scenes, so loading another scene
  // does not unload it.
  Scene persistentScene;
  Scene* building = nullptr;
  std::uint64_t nextSceneHandle = 1;
  struct SceneOp {
    enum Kind { Load, Additive, Unload } kind;
    int index;
  };
  std::vector<SceneOp> sceneOps;

  std::vector<EngineSystem*> systems;
  // Systems the engine owns, found by the address used as key. They are also in systems, which
  // owns nothing, so they have to leave that list before being freed.
  std::vector<std::pair<const void*, std::unique_ptr<EngineSystem>>> facilities;
  double fixedAccumulator = 0;
  // Negative means that no frame has run yet, which makes the first frame's delta zero.
  double lastReal = -1;

  // ---------------------------------------------------------------------------------------
  // Whether b is to be called for h: not switched off, and switched on or not found missing.
  static bool wants(const Behaviour& b, Hook h) {
    // The off switch is tested first, so it beats the on switch and the detection bit. With
    // neither switch set, the hook is wanted until its detection bit shows up in missing_.
    if (b.missing_ & offBit(h)) return false;
    return (b.missing_ & onBit(h)) || !(b.missing_ & bit(h));
  }
  void listAdd(Behaviour& b, Hook h) {
    if (!wants(b, h)) return;
    b.listed_ |= bit(h);
    // listed_ says whether to call the component, present whether its pointer is still in the
    // vector. A component unlisted and listed again before compaction just gets its bit back;
    // pushing it again would call it twice per pass.
    auto& p = present[&b];
    if (!(p & bit(h))) {
      p |= bit(h);
      for (HookList* l : lists)
        if (l->hook == h) l->items.push_back(&b);
    }
  }
  void listAddAll(Behaviour& b) {
    for (HookList* l : lists) listAdd(b, l->hook);
  }
  // Clears the bits and leaves the vectors as they are, so it can be called from a hook while
  // dispatch is walking one of them.
  void listRemoveAll(Behaviour& b) {
    if (b.listed_) {
      b.listed_ = 0;
      for (HookList* l : lists) l->dirty = true;
    }
  }
  // Drops the unlisted items and clears their present bit, so that a later listAdd pushes them
  // anew. It reads each item's listed_, so it has to run while the components' memory still
  // exists.
  void compact(HookList& l) {
    if (!l.dirty) return;
    l.dirty = false;
    auto keep = [&](Behaviour* b) {
      if (b->listed_ & bit(l.hook)) return true;
      // There may be no entry: destroyObjects erases it at once, while the stale pointer can stay
      // in the list until the running dispatch ends.
      auto it = present.find(b);
      if (it != present.end()) {
        it->second &= ~bit(l.hook);
        if (!it->second) present.erase(it);
      }
      return false;
    };
    // The stable partition keeps the call order of the remaining items and runs the predicate
    // exactly once per item, which matters because the predicate also updates present.
    l.items.erase(std::stable_partition(l.items.begin(), l.items.end(), keep), l.items.end());
  }
  void compactAll() {
    for (HookList* l : lists) compact(*l);
  }

  // How far ahead the dispatch asks for components: a call takes a few nanoseconds and a miss
  // (often with a page walk) some hundred, so sixteen ahead still waited (1.5x the bare loop at
  // 100,000 components, against about 1.15x at sixty-four with three lines each).
  static constexpr std::size_t kDispatchLookAhead = 64;
  template <class F>
  void dispatch(HookList& l, const char* hookName, F&& call) {
    // The length is fixed here, so a component that a hook adds to this list gets its first call
    // in the next dispatch.
    const std::size_t n = l.items.size();
    // One hook depth for the whole list (as guarded() counts each call): between two calls no
    // component code runs. (The list is read by index: a hook may add to it.)
    ++gHookDepth;
    for (std::size_t i = 0; i < n; ++i) {
      Behaviour* b = l.items[i];
      // The components lie all over the heap and each call waits for its own first: ask for
      // the ones a few calls ahead now, so long lists do not wait on memory call after call.
      // Its first 128 bytes: the table of hooks, the hook bits and a small component's fields.
      if (i + kDispatchLookAhead < n) {
        const char* ahead = reinterpret_cast<const char*>(l.items[i + kDispatchLookAhead]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + 127);
      }
      // A hook earlier in this pass may have disabled or destroyed this component. Its bit is then
      // clear, while its pointer stays in the vector until compaction.
      if (!(b->listed_ & bit(l.hook))) continue;
      try {
        call(*b);
      } catch (const std::exception& e) {
        logHookError(*b, hookName, e);
      }
      // The base hook ran (detection), unless switched on; a switch off already unlisted it.
      if ((b->missing_ & (bit(l.hook) | onBit(l.hook))) == bit(l.hook)) {
        b->listed_ &= ~bit(l.hook);
        l.dirty = true;
      }
    }
    --gHookDepth;
    compact(l);
  }

  // ---------------------------------------------------------------------------------------
  void awakeAndEnable(Behaviour& b) {
    // Creation, enabling, activation and the end of a build all come through here. Repeated calls
    // do no harm, since awoken_, enabledCalled_ and startQueued_ each guard their own step.
    if (b.destroyed_ || b.pendingDestroy_) return;
    if (!b.gameObject_->activeInHierarchy()) return;
    if (!b.awoken_) {
      // Set before the call, so that an awake which switches its own object or component off and
      // on does not run Awake a second time.
      b.awoken_ = true;
      guarded(b, "Awake", [&] { b.awake(); });
    }
    // Tested again because awake may have disabled the component, deactivated its object or asked
    // for its destruction.
    if (b.enabled_ && !b.enabledCalled_ && b.gameObject_->activeInHierarchy() && !b.pendingDestroy_) {
      b.enabledCalled_ = true;
      guarded(b, "OnEnable", [&] { b.onEnable(); });
      // Frame hooks are not listed before Start has run. A component enabled for the first time
      // goes to the start queue; one that has already started goes straight back into the lists.
      if (!b.started_) {
        if (!b.startQueued_) {
          b.startQueued_ = true;
          startQueue.push_back(&b);
        }
      } else {
        listAddAll(b);
      }
    }
  }

  void disable(Behaviour& b) {
    // Pairs OnDisable with an earlier OnEnable. The flag is cleared before the hook runs, so
    // switching the component off again from inside onDisable does nothing more.
    if (!b.enabledCalled_) return;
    b.enabledCalled_ = false;
    listRemoveAll(b);
    guarded(b, "OnDisable", [&] { b.onDisable(); });
  }

  void runStarts() {
    // Repeats until the queue is empty, so components enabled by another component's Start are
    // started in the same frame. The swap is needed because start may add to the queue while the
    // batch is being walked.
    while (!startQueue.empty()) {
      std::vector<Behaviour*> batch;
      batch.swap(startQueue);
      for (Behaviour* b : batch) {
        // Cleared before the checks, so that a component skipped for being disabled can be queued
        // again when it is next enabled.
        b->startQueued_ = false;
        if (b->destroyed_ || b->started_) continue;
        if (!b->enabledCalled_) continue;  // disabled again before starting; starts when enabled
        b->started_ = true;
        guarded(*b, "Start", [&] { b->start(); });
        // Start may have disabled its own component; it is then listed by the next enable instead.
        if (b->enabledCalled_) listAddAll(*b);
      }
    }
  }

  // ---------------------------------------------------------------------------------------
  // Routines

  void flushGraveyard() {
    if (resumeDepth == 0) graveyard.clear();
  }

  // Takes the routine out of the map and out of its owner's list, then parks it in the graveyard.
  // An unknown or finished id is ignored. Wakes still scheduled for it stay queued and are dropped
  // when resume no longer finds the id.
  void killRoutine(std::uint64_t id) {
    auto it = routines.find(id);
    if (it == routines.end()) return;
    Behaviour* owner = it->second.owner;
    graveyard.push_back(std::move(it->second.routine));
    routines.erase(it);
    auto& v = owner->routines_;
    v.erase(std::remove(v.begin(), v.end(), id), v.end());
    flushGraveyard();
  }

  void resume(const Wake& w) {
    auto it = routines.find(w.id);
    if (it == routines.end()) return;
    ++resumeDepth;
    w.h.resume();
    --resumeDepth;
    // Looked up again because the coroutine may have started or stopped routines, itself included,
    // which can invalidate the iterator from before.
    it = routines.find(w.id);
    if (it != routines.end() && it->second.routine.done()) {
      // An exception that ended the routine was stored in its promise. It is rethrown here just to
      // read its message and goes no further than the log.
      auto ex = it->second.routine.handle().promise().exception;
      if (ex) {
        try {
          std::rethrow_exception(ex);
        } catch (const std::exception& e) {
          log::error(fmt::format("Exception in routine of {}: {}", it->second.owner->name(), e.what()));
        } catch (...) {
          log::error(fmt::format("Exception in routine of {}", it->second.owner->name()));
        }
      }
      killRoutine(w.id);
    }
    flushGraveyard();
  }

  // Stores the wake under a key of its own, since heap entries carry a plain number and not a
  // coroutine handle.
  std::uint64_t addWake(std::uint64_t id, std::coroutine_handle<> h) {
    const std::uint64_t key = nextWakeKey++;
    wakes.emplace(key, Wake{id, h});
    return key;
  }

  std::int64_t frameNow() const { return self->time_.frameCount; }

  // Pops every entry due by now that was scheduled before this frame; the others go back.
  template <class F>
  void popDue(DueHeap& heap, double now, F&& run) {
    std::vector<Due> later;
    while (!heap.empty() && heap.top().when <= now) {
      const Due d = heap.top();
      heap.pop();
      // An entry made in frame 10 carries frame 10 and runs in frame 11 at the earliest, even with
      // no delay. It is set aside until the loop ends, since pushing it back at once would pop it
      // again without end.
      if (d.frame >= frameNow()) {
        later.push_back(d);
        continue;
      }
      run(d);
    }
    for (const Due& d : later) heap.push(d);
  }

  void runTimed(DueHeap& heap, double now) {
    popDue(heap, now, [&](const Due& d) {
      auto it = wakes.find(d.id);
      if (it == wakes.end()) return;
      // Copied and erased before resuming, because the routine may schedule a new wait and so
      // change the map.
      const Wake w = it->second;
      wakes.erase(it);
      resume(w);
    });
  }

  void runRoutines(double gameNow, double realNow) {
    // Request completions that arrived this frame.
    std::vector<Wake> r;
    // Swapped out first, so that whatever the resumed routines add goes to the fresh list and not
    // into the one being walked. The passes below do the same.
    r.swap(ready);
    for (const Wake& w : r) resume(w);
    // One-frame waits scheduled on earlier frames.
    std::vector<Wake> nf;
    nf.swap(nextFrame);
    for (const Wake& w : nf) {
      // A wait begun in this frame goes back for the next one. A routine that awaits the next
      // frame in a loop therefore advances once per frame.
      if (w.frame >= frameNow()) nextFrame.push_back(w);
      else resume(w);
    }
    // Conditions, checked from the frame after the wait began.
    if (!whens.empty()) {
      std::vector<WhenWake> ws;
      ws.swap(whens);
      for (auto& ww : ws) {
        // The wait of a stopped routine is dropped here without calling its condition.
        if (!routines.count(ww.w.id)) continue;
        if (ww.w.frame >= frameNow()) {
          whens.push_back(std::move(ww));
          continue;
        }
        bool ok = false;
        try {
          ok = ww.pred();
        } catch (const std::exception& e) {
          log::error(fmt::format("Exception in a routine's wait condition: {}", e.what()));
          // A condition that throws counts as met: the routine goes on, instead of the same error
          // being logged in each later frame.
          ok = true;
        }
        if (ok) resume(ww.w);
        else whens.push_back(std::move(ww));
      }
    }
    runTimed(gameWakes, gameNow);
    runTimed(realWakes, realNow);
  }

  // ---------------------------------------------------------------------------------------
  // Delayed calls

  void runInvokes(double gameNow) {
    // Repeats stay out of the heap until the pass is over, so a repeating call runs at most once
    // per frame. Due at 1.0 with period 0.1 and the time at 1.35, it runs once now, and the
    // overdue 1.1 waits for the next frame.
    std::vector<Due> repeats;
    popDue(invokeHeap, gameNow, [&](const Due& d) {
      auto it = invokes.find(d.id);
      if (it == invokes.end()) return;
      Behaviour* owner = it->second.owner;
      // Name and period are copied because the call may add or cancel delayed calls, and erasing a
      // one-shot entry below ends the reference.
      const std::string name = it->second.name;
      const double period = it->second.period;
      if (period > 0) {
        // Counted from the time it was due and not from now, so late frames do not shift the
        // rhythm. If the call cancels itself, this heap entry finds no id later and is dropped.
        repeats.push_back(Due{d.when + period, seq++, d.id, d.frame});
      } else {
        invokes.erase(it);
        auto& v = owner->invokes_;
        v.erase(std::remove(v.begin(), v.end(), d.id), v.end());
      }
      if (owner->destroyed_) return;
      guarded(*owner, "Invoke", [&] {
        if (!owner->call(name))
          log::warning(fmt::format("Trying to Invoke method: {}.{} couldn't be called.", owner->name(), name));
      });
    });
    for (const Due& d : repeats) invokeHeap.push(d);
  }

  // Their heap entries remain and are discarded when they come due.
  void cancelAllInvokes(Behaviour& b) {
    for (std::uint64_t id : b.invokes_) invokes.erase(id);
    b.invokes_.clear();
  }

  // ---------------------------------------------------------------------------------------
  // Destruction

  void finalizeComponent(Behaviour& b) {
    // Ends a component's life in a fixed order: OnDisable, then its pending start, routines and
    // delayed calls, then OnDestroy, and last its marking as dead. The flag makes a second call
    // return at once.
    if (b.destroyed_) return;
    disable(b);
    // A component still waiting for its start (switched off before it came) leaves the queue:
    // its memory may be gone before the next start pass.
    if (b.startQueued_) {
      startQueue.erase(std::remove(startQueue.begin(), startQueue.end(), &b), startQueue.end());
      b.startQueued_ = false;
    }
    while (!b.routines_.empty()) killRoutine(b.routines_.back());
    cancelAllInvokes(b);
    // A component that was not awoken gets no OnDestroy. The hook runs before destroyed_ is set,
    // so the component can still use its own bindings in it.
    if (b.awoken_) guarded(b, "OnDestroy", [&] { b.onDestroy(); });
    b.destroyed_ = true;
    if (b.gameObject_) b.gameObject_->forgetLookups();
    listRemoveAll(b);
    b.markDead();
  }

  void collectTree(GameObject& o, std::vector<GameObject*>& out) {
    // Adds a parent before its descendants. destroyObjects depends on this when it walks the
    // result backwards to free children first.
    out.push_back(&o);
    for (Transform* c : o.transform_.children_) collectTree(c->gameObject(), out);
  }

  // Destroys objects (and their descendants) now; only at safe points.
  void destroyObjects(const std::vector<GameObject*>& roots) {
    // Each object once, parents before children: a root listed twice, or one under another root
    // (destroyed both on its own and with its parent in one frame), would be freed twice.
    std::unordered_set<const GameObject*> rootSet(roots.begin(), roots.end());
    std::unordered_set<const GameObject*> taken;
    std::vector<GameObject*> all;
    for (GameObject* r : roots) {
      if (r->destroyed_ || !taken.insert(r).second) continue;
      // With roots A, A and B, where B is a descendant of A, the second A is stopped by taken, and
      // B's walk up its parents meets A. B is then collected once, as part of A's tree.
      bool underAnother = false;
      for (const Transform* t = r->transform_.parent_; t && !underAnother; t = t->parent_)
        underAnother = rootSet.count(&t->gameObject()) != 0;
      if (!underAnother) collectTree(*r, all);
    }
    // Phase 1: components' last hooks, while every object still exists.
    for (GameObject* o : all) {
      // A last hook run earlier in this loop may have destroyed this object with destroyImmediate.
      // Its memory is then parked in condemned, so the flag can still be read.
      if (o->destroyed_) continue;
      for (auto& c : o->components_) finalizeComponent(*c);
    }
    for (GameObject* o : all) {
      if (o->destroyed_) continue;
      o->destroyed_ = true;
      // Systems are told while the object, its components and its parent link are still there.
      for (EngineSystem* s : systems) s->objectDestroyed(*o);
      auto t = tags.find(o->tag_);
      if (t != tags.end()) {
        auto& v = t->second;
        v.erase(std::remove(v.begin(), v.end(), o), v.end());
      }
      o->markDead();
    }
    if (gHookDepth == 0) compactAll();  // else the dispatches compact their lists when done
    // Phase 2: free, children before parents.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      GameObject* o = *it;
      if (o->transform_.parent_) {
        auto& sib = o->transform_.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &o->transform_), sib.end());
        o->transform_.parent_ = nullptr;
      }
      // present is keyed by address. A leftover entry would make a new component at the same
      // address look as if it were already in the lists.
      for (auto& c : o->components_) present.erase(c.get());
      const std::size_t slot = o->slot_;
      if (slot < objects.size() && objects[slot].get() == o) {
        if (gHookDepth > 0) condemned.push_back(std::move(objects[slot]));
        // Leaves a null hole instead of erasing the element, so that the slot_ of the other
        // objects stays right during the loop.
        objects[slot].reset();
        objectHoles = true;
      }
    }
  }

  void compactObjects() {
    if (!objectHoles) return;
    objectHoles = false;
    objects.erase(std::remove(objects.begin(), objects.end(), nullptr), objects.end());
    // Positions shift when holes close, so slot_ is written anew. In a list of A, a hole and C,
    // the slot of C changes from 2 to 1.
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->slot_ = i;
  }

  void runDestroys(double gameNow) {
    // The index moves on only when nothing was erased, because erasing brings the next entry to
    // the same index.
    for (std::size_t i = 0; i < delayedDestroys.size();) {
      if (delayedDestroys[i].when <= gameNow) {
        if (GameObject* o = delayedDestroys[i].object.get()) pendingDestroys.push_back(o);
        delayedDestroys.erase(delayedDestroys.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    // OnDisable and OnDestroy hooks may ask for further destruction, so this repeats until both
    // queues are empty. Single components go before whole objects.
    while (!pendingComponentDestroys.empty() || !pendingDestroys.empty()) {
      std::vector<Behaviour*> comps;
      comps.swap(pendingComponentDestroys);
      for (Behaviour* b : comps) {
        if (b->destroyed_) continue;
        GameObject* o = b->gameObject_;
        finalizeComponent(*b);
        // The lists have to let go of the component before its memory is freed by the erase from
        // components_.
        compactAll();
        present.erase(b);
        auto& cs = o->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [&](auto& p) { return p.get() == b; }), cs.end());
        o->forgetLookups();
      }
      std::vector<GameObject*> objs;
      objs.swap(pendingDestroys);
      std::vector<Ref<GameObject>> refs(objs.begin(), objs.end());
      std::vector<GameObject*> live;
      for (auto& r : refs)
        if (r) live.push_back(r.get());
      destroyObjects(live);
    }
  }

  // ---------------------------------------------------------------------------------------
  // Scenes

  void unloadSceneNow(Scene& s) {
    // Roots are chosen by scene, and their descendants go with them. Objects moved to the
    // persistent scene do not match and survive.
    std::vector<GameObject*> roots;
    for (auto& o : objects)
      if (o && o->scene_ == &s && !o->transform_.parent_) roots.push_back(o.get());
    destroyObjects(roots);
    s.loaded_ = false;
    for (EngineSystem* sys : systems) sys->sceneUnloaded(s);
    log::engine(fmt::format("scene {} unloaded", s.buildIndex_));
    auto it = std::find_if(scenes.begin(), scenes.end(), [&](auto& p) { return p.get() == &s; });
    // Read before the erase, which frees the scene; s must not be used after it. If the active
    // scene goes, the one loaded last among those left takes its place.
    const bool wasActive = active == &s;
    if (it != scenes.end()) scenes.erase(it);
    if (wasActive) active = scenes.empty() ? nullptr : scenes.back().get();
  }

  void buildScene(int index, bool additive) {
    // Looked up before anything is unloaded, so an unknown index leaves the current scenes as they
    // are.
    auto def = defs.find(index);
    if (def == defs.end()) {
      log::error(fmt::format("Scene with build index {} couldn't be loaded because it is not in the build", index));
      return;
    }
    if (!additive) {
      while (!scenes.empty()) unloadSceneNow(*scenes.back());
    }
    auto scene = std::make_unique<Scene>();
    scene->engine_ = self;
    scene->buildIndex_ = index;
    scene->name_ = def->second.name;
    scene->handle_ = nextSceneHandle++;
    scene->loaded_ = true;
    Scene* s = scene.get();
    scenes.push_back(std::move(scene));
    // An additive load leaves the active scene alone unless there is none.
    if (!additive || !active) active = s;
    // Saved and restored so that a scene built from within another build does not redirect the
    // outer build's new objects.
    Scene* prev = building;
    building = s;
    self->beginBuild();
    try {
      // If this throws a standard exception, the scene stays loaded with whatever was built so
      // far, and endBuild still balances beginBuild.
      if (def->second.build) def->second.build(*s);
    } catch (const std::exception& e) {
      log::error(fmt::format("scene {} failed to build: {}", index, e.what()));
    }
    // Restored before endBuild runs the Awake hooks. After an outermost additive build, objects
    // that those hooks create without naming a scene go to the active scene.
    building = prev;
    self->endBuild();
    log::engine(fmt::format("scene {} loaded", index));
  }

  void runSceneOps() {
    // Requests made while a scene loads or unloads are carried out in the same frame, in the order
    // they were made. A scene whose load hooks keep requesting loads would keep this loop going.
    while (!sceneOps.empty()) {
      std::vector<SceneOp> ops;
      ops.swap(sceneOps);
      for (const SceneOp& op : ops) {
        switch (op.kind) {
          case SceneOp::Load: buildScene(op.index, false); break;
          case SceneOp::Additive: buildScene(op.index, true); break;
          case SceneOp::Unload: {
            auto it = std::find_if(scenes.begin(), scenes.end(), [&](auto& p) { return p->buildIndex_ == op.index; });
            if (it != scenes.end()) unloadSceneNow(**it);
            break;
          }
        }
        runDestroys(self->time_.time);
      }
    }
  }
};

// =============================================================================================
// Behaviour

Behaviour::~Behaviour() = default;

// This and the two accessors below need gameObject_, which addBehaviour sets. They cannot be used
// in a component's constructor.
Transform& Behaviour::transform() const { return gameObject_->transform(); }
const std::string& Behaviour::name() const { return gameObject_->name(); }
Engine& Behaviour::engine() const { return gameObject_->engine(); }

void Behaviour::setEnabled(bool on) {
  if (enabled_ == on) return;
  // Written before the engine is told, because awakeAndEnable reads it.
  enabled_ = on;
  engine().componentEnabledChanged(*this, on);
}

void Behaviour::setProcessing(Hook hook, bool on) {
  // Both switches are cleared first, so at most one is set. The detection bits in the low byte are
  // untouched, and resetProcessing can fall back on them.
  missing_ &= ~(onBit(hook) | offBit(hook));
  missing_ |= on ? onBit(hook) : offBit(hook);
  if (gameObject_) engine().processingChanged(*this, hook);  // a constructor only sets the switch
}

void Behaviour::resetProcessing(Hook hook) {
  missing_ &= ~(onBit(hook) | offBit(hook));
  if (gameObject_) engine().processingChanged(*this, hook);
}

bool Behaviour::isActiveAndEnabled() const {
  return enabled_ && !destroyed_ && gameObject_ && gameObject_->activeInHierarchy();
}

// The table is created with the first binding, and binding a name again replaces the earlier
// function.
void Behaviour::bindFn(std::string name, std::function<void(const std::any&)> fn) {
  if (!bindings_) bindings_ = std::make_unique<BindingTable>();
  (*bindings_)[std::move(name)] = std::move(fn);
}

bool Behaviour::hasBinding(std::string_view name) const {
  return bindings_ && bindings_->find(name) != bindings_->end();
}

bool Behaviour::call(std::string_view name, const std::any& arg) {
  if (!bindings_ || destroyed_) return false;
  auto it = bindings_->find(name);
  if (it == bindings_->end()) return false;
  auto fn = it->second;  // the call may rebind
  fn(arg);
  return true;
}

// A period of zero makes it a single call; runInvokes repeats only entries with a positive period.
void Behaviour::invoke(std::string_view name, double delay) { engine().addInvoke(*this, name, delay, 0); }
void Behaviour::invokeRepeating(std::string_view name, double delay, double period) {
  engine().addInvoke(*this, name, delay, period);
}
void Behaviour::cancelInvoke() { engine().cancelInvokes(*this, {}, true); }
void Behaviour::cancelInvoke(std::string_view name) { engine().cancelInvokes(*this, name, false); }
bool Behaviour::isInvoking() const { return engine().hasInvoke(*this, {}, true); }
bool Behaviour::isInvoking(std::string_view name) const { return engine().hasInvoke(*this, name, false); }

RoutineId Behaviour::startRoutine(Routine routine) {
  return RoutineId{engine().startRoutine(*this, std::move(routine))};
}
void Behaviour::stopRoutine(RoutineId id) { engine().stopRoutine(id.value); }
void Behaviour::stopAllRoutines() {
  // Copied because stopping a routine erases its id from routines_ during the loop.
  auto ids = routines_;
  for (auto id : ids) engine().stopRoutine(id);
}

// =============================================================================================
// GameObject

GameObject::GameObject(Engine& engine, std::string name)
    : engine_(&engine), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::setTag(std::string tag) {
  if (tag == tag_) return;
  // The old tag is kept because tagChanged needs it to find the list the object has to leave.
  std::string old = std::move(tag_);
  tag_ = std::move(tag);
  engine_->tagChanged(*this, old);
}

bool GameObject::activeInHierarchy() const {
  for (const Transform* t = &transform_; t; t = t->parent_)
    if (!t->owner_->active_) return false;
  return true;
}

void GameObject::setActive(bool on) {
  if (active_ == on) return;
  // Taken before the flag changes. Switching on a child whose parent is inactive gives false
  // before and after, so no hooks run.
  const bool was = activeInHierarchy();
  active_ = on;
  propagateActive(was);
}

void GameObject::propagateActive(bool wasActive) {
  const bool now = activeInHierarchy();
  if (now != wasActive) engine_->objectActivated(*this, now);
}

void GameObject::addBehaviour(std::unique_ptr<Behaviour> b) {
  // Set before componentAdded, which may run awake and onEnable right away, and those may use the
  // object.
  b->gameObject_ = this;
  Behaviour& ref = *b;
  components_.push_back(std::move(b));
  forgetLookups();
  engine_->componentAdded(ref);
}

int GameObject::sendMessage(std::string_view name, const std::any& arg) {
  int n = 0;
  // Copy: a receiver may add components.
  std::vector<Ref<Behaviour>> targets;
  // Components without a binding of this name are left out. The references let a receiver
  // destroyed by an earlier one be skipped, and the result counts the calls that went through.
  for (auto& c : components_)
    if (!c->destroyed_ && c->hasBinding(name)) targets.emplace_back(c.get());
  for (auto& t : targets)
    if (Behaviour* b = t.get())
      if (b->call(name, arg)) ++n;
  return n;
}

int GameObject::broadcastMessage(std::string_view name, const std::any& arg) {
  int n = sendMessage(name, arg);
  // Collected after this object's own receivers have run, so children they added are included.
  std::vector<Ref<GameObject>> kids;
  for (Transform* c : transform_.children_) kids.emplace_back(&c->gameObject());
  for (auto& k : kids)
    if (k) n += k->broadcastMessage(name, arg);
  return n;
}

GameObject& GameObject::createChild(std::string name) {
  GameObject& o = engine_->createObject(std::move(name), scene_);
  o.transform().setParent(&transform_, false);
  return o;
}

// =============================================================================================
// Scene

std::vector<GameObject*> Scene::rootObjects() const {
  std::vector<GameObject*> out;
  for (GameObject* o : engine_->allObjects())
    if (o->scene() == this && !o->transform().parent()) out.push_back(o);
  return out;
}

GameObject& Scene::createObject(std::string name) { return engine_->createObject(std::move(name), this); }

// =============================================================================================
// Clocks

RealClock::RealClock()
    : start_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                 .count()) {}

double RealClock::now() {
  // The start is subtracted in whole nanoseconds before the conversion to double, which keeps
  // short intervals exact even if the clock's own count is very large.
  const auto n =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  return static_cast<double>(n - start_) * 1e-9;
}

// =============================================================================================
// Engine

Engine::Engine(std::unique_ptr<Clock> clock) : impl_(std::make_unique<Impl>()), clock_(std::move(clock)) {
  impl_->self = this;
  static std::uint64_t engines = 0;
  impl_->serial = ++engines;
  impl_->persistentScene.engine_ = this;
  impl_->persistentScene.name_ = "DontDestroyOnLoad";
  impl_->persistentScene.loaded_ = true;
  gCurrent = this;
  markMainThread();
  // The callback captures this engine, so the destructor takes it out again while this engine is
  // the current one.
  log::setClock([this] { return time_.realtimeSinceStartup; });
}

Engine::~Engine() {
  // Free everything with the engine still current, so last hooks can reach it.
  std::vector<GameObject*> roots;
  for (auto& o : impl_->objects)
    if (o && !o->transform_.parent_) roots.push_back(o.get());
  impl_->destroyObjects(roots);
  // Remaining routines go before the owned systems, so coroutine locals are destroyed while those
  // systems still exist.
  impl_->graveyard.clear();
  impl_->routines.clear();
  // Released in the reverse order of adoption, each leaving the list of systems before it is
  // freed.
  while (!impl_->facilities.empty()) {
    removeSystem(impl_->facilities.back().second.get());
    impl_->facilities.pop_back();
  }
  if (gCurrent == this) {
    gCurrent = nullptr;
    log::setClock(nullptr);
  }
}

Engine& Engine::current() {
  if (!gCurrent) throw MissingObjectError("no engine is running");
  return *gCurrent;
}

bool Engine::exists() { return gCurrent != nullptr; }

void Engine::setTimeScale(double scale) {
  // A negative scale becomes zero: game time stands still, while unscaled and real time go on.
  if (scale < 0) scale = 0;
  if (scale == timeScale_) return;
  timeScale_ = scale;
  log::engine(fmt::format("time scale {}", scale));
}

// Systems are called in the order they were added. The pointer is not owned, so a system has to be
// removed before it is destroyed.
void Engine::addSystem(EngineSystem* system) { impl_->systems.push_back(system); }
void Engine::removeSystem(EngineSystem* system) {
  auto& s = impl_->systems;
  s.erase(std::remove(s.begin(), s.end(), system), s.end());
}

EngineSystem* Engine::findFacility(const void* key) const {
  for (auto& [k, s] : impl_->facilities)
    if (k == key) return s.get();
  return nullptr;
}

void Engine::adoptFacility(const void* key, std::unique_ptr<EngineSystem> system) {
  addSystem(system.get());
  impl_->facilities.emplace_back(key, std::move(system));
}

const char* framePhaseName(FramePhase phase) {
  // The order has to match the values of FramePhase, which index this table.
  static constexpr const char* kNames[kFramePhaseCount] = {"queue",   "start", "fixed",  "update", "routines",
                                                           "animate", "late",  "render", "end"};
  const int i = static_cast<int>(phase);
  return i >= 0 && i < kFramePhaseCount ? kNames[i] : "?";
}

double FrameTimings::lastFrame() const {
  double sum = 0;
  for (double s : last) sum += s;
  return sum;
}

namespace {
// Closes one phase of the frame after another: each mark reads the steady clock once; without
// timings (null) a mark is one test.
class PhaseTimer {
 public:
  explicit PhaseTimer(FrameTimings* t) : t_(t) {
    if (t_) at_ = std::chrono::steady_clock::now();
  }
  void mark(FramePhase p) {
    if (!t_) return;
    const auto now = std::chrono::steady_clock::now();
    // Measures from the previous mark, so a phase takes in whatever ran since then.
    const double s = std::chrono::duration<double>(now - at_).count();
    at_ = now;
    t_->last[static_cast<int>(p)] = s;
    t_->total[static_cast<int>(p)] += s;
  }
  void frameDone() {
    if (t_) ++t_->frames;
  }

 private:
  FrameTimings* t_;
  std::chrono::steady_clock::time_point at_{};
};
}  // namespace

void Engine::runFrame() {
  Impl& m = *impl_;
  PhaseTimer phase(timingsOn_ ? &timings_ : nullptr);
  // ---- time
  const double real = clock_->now();
  // The first frame has no earlier reading and gets zero, as does a frame for which the clock went
  // backwards.
  const double unscaled = m.lastReal < 0 ? 0.0 : std::max(0.0, real - m.lastReal);
  m.lastReal = real;
  time_.realtimeSinceStartup = real;
  time_.unscaledDeltaTime = unscaled;
  time_.unscaledTime += unscaled;
  // Limited first and scaled after: 0.5 seconds with a maximum of 0.1 and a scale of 2 gives 0.2.
  time_.deltaTime = std::min(unscaled, time_.maximumDeltaTime) * timeScale_;
  time_.time += time_.deltaTime;
  ++time_.frameCount;

  // Drained before anything else, so that work posted to the main thread is visible to this
  // frame's starts, updates and routines.
  mainThreadQueue().drain();
  for (EngineSystem* s : m.systems) s->beginFrame();
  phase.mark(FramePhase::Queue);
  m.runStarts();
  phase.mark(FramePhase::Start);

  // ---- fixed steps
  m.fixedAccumulator += time_.deltaTime;
  int steps = 0;
  const double savedDelta = time_.deltaTime;
  // With a fixed step of 0.02 and 0.05 accumulated, two steps run and 0.01 is carried over to the
  // next frame. The limit on steps keeps a slow frame from causing ever more work.
  while (m.fixedAccumulator >= time_.fixedDeltaTime && steps < time_.maxFixedStepsPerFrame) {
    m.fixedAccumulator -= time_.fixedDeltaTime;
    ++steps;
    time_.inFixedStep = true;
    // Code run in a fixed step reads the fixed length as its delta time; the frame's own value is
    // put back after the loop.
    time_.deltaTime = time_.fixedDeltaTime;
    time_.fixedTime += time_.fixedDeltaTime;
    m.dispatch(m.fixed, "FixedUpdate", [](Behaviour& b) { b.fixedUpdate(); });
    for (EngineSystem* s : m.systems) s->fixedStep(static_cast<float>(time_.fixedDeltaTime));
    time_.inFixedStep = false;
  }
  // After a frame that used up its steps, at most one step of backlog is kept. With a step of 0.02
  // and 0.3 left over, 0.02 remains and the rest of the time is dropped.
  if (steps == time_.maxFixedStepsPerFrame) m.fixedAccumulator = std::min(m.fixedAccumulator, time_.fixedDeltaTime);
  time_.deltaTime = savedDelta;
  phase.mark(FramePhase::FixedSteps);

  // ---- update, delayed calls, routines
  m.dispatch(m.update, "Update", [](Behaviour& b) { b.update(); });
  phase.mark(FramePhase::Update);
  // Delayed calls come before routines, and both after Update, so a call or wait that Update
  // schedules with no delay runs in the next frame.
  m.runInvokes(time_.time);
  m.runRoutines(time_.time, time_.realtimeSinceStartup);
  phase.mark(FramePhase::Routines);

  // ---- animation, late update, drawing
  for (EngineSystem* s : m.systems) s->animate(static_cast<float>(time_.deltaTime));
  phase.mark(FramePhase::Animate);
  m.dispatch(m.late, "LateUpdate", [](Behaviour& b) { b.lateUpdate(); });
  phase.mark(FramePhase::LateUpdate);
  for (EngineSystem* s : m.systems) s->render();
  phase.mark(FramePhase::Render);

  // ---- end of frame
  m.runDestroys(time_.time);
  m.runSceneOps();
  // Has to precede the clearing of condemned: compaction reads the components behind stale list
  // entries, and some of them may belong to condemned objects.
  m.compactAll();
  m.compactObjects();
  m.condemned.clear();
  m.flushGraveyard();
  for (EngineSystem* s : m.systems) s->endFrame();
  phase.mark(FramePhase::End);
  phase.frameDone();
  clock_->frameDone();
}

// runFrame does not dispatch this list itself; the GUI hooks run when this is called.
void Engine::dispatchGui() {
  impl_->dispatch(impl_->gui, "OnGUI", [](Behaviour& b) { b.onGUI(); });
}

void Engine::runFrames(int count) {
  for (int i = 0; i < count && !quitRequested_; ++i) runFrame();
}

void Engine::runFor(double seconds) {
  // Ending a nanosecond early keeps rounding in the added times from causing one more frame. The
  // clock has to advance between frames, or the loop ends only on a quit request.
  const double end = clock_->now() + seconds - 1e-9;
  while (clock_->now() < end && !quitRequested_) runFrame();
}

bool Engine::runUntil(const std::function<bool()>& pred, double maxSeconds) {
  const double end = clock_->now() + maxSeconds;
  // The condition is tested after each frame and once more when time runs out or a quit is
  // requested, so it must bear repeated calls.
  while (clock_->now() <= end && !quitRequested_) {
    runFrame();
    if (pred()) return true;
  }
  return pred();
}

// ---- scenes

void Engine::registerScene(SceneDef def) {
  const int i = def.buildIndex;
  // The index is read before the definition is moved. Registering an index again replaces its
  // definition.
  impl_->defs[i] = std::move(def);
}

bool Engine::hasScene(int buildIndex) const { return impl_->defs.count(buildIndex) > 0; }

// This and the next two just queue the request. It is carried out at the end of the frame, after
// the pending destroys, so scenes do not change under running hooks.
void Engine::loadScene(int buildIndex) { impl_->sceneOps.push_back({Impl::SceneOp::Load, buildIndex}); }
void Engine::loadSceneAdditive(int buildIndex) { impl_->sceneOps.push_back({Impl::SceneOp::Additive, buildIndex}); }
void Engine::unloadScene(int buildIndex) { impl_->sceneOps.push_back({Impl::SceneOp::Unload, buildIndex}); }
void Engine::reloadScene() {
  if (impl_->active) loadScene(impl_->active->buildIndex_);
}

// Skips the queue: old scenes are unloaded and the new one is built before this returns.
void Engine::loadSceneNow(int buildIndex, bool additive) {
  impl_->buildScene(buildIndex, additive);
  impl_->runDestroys(time_.time);
}

Scene* Engine::activeScene() const { return impl_->active; }
int Engine::activeSceneIndex() const { return impl_->active ? impl_->active->buildIndex_ : -1; }

std::vector<Scene*> Engine::loadedScenes() const {
  std::vector<Scene*> out;
  for (auto& s : impl_->scenes) out.push_back(s.get());
  return out;
}

Scene* Engine::sceneByIndex(int buildIndex) const {
  // The same index may be loaded more than once additively; the earliest loaded one is returned.
  for (auto& s : impl_->scenes)
    if (s->buildIndex_ == buildIndex) return s.get();
  return nullptr;
}

GameObject& Engine::createObject(std::string name, Scene* scene) {
  Impl& m = *impl_;
  auto o = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& ref = *o;
  // A given scene comes first, then the one being built, then the active one. It stays null when
  // there is none of these.
  ref.scene_ = scene ? scene : (m.building ? m.building : m.active);
  ref.slot_ = m.objects.size();
  m.objects.push_back(std::move(o));
  m.tags[ref.tag_].push_back(&ref);
  return ref;
}

void Engine::dontDestroyOnLoad(GameObject& object) {
  // The whole tree moves, starting from its root, because unloading selects objects by the scene
  // of their root.
  GameObject* root = &object.transform().root()->gameObject();
  std::vector<GameObject*> all;
  impl_->collectTree(*root, all);
  for (GameObject* o : all) {
    o->scene_ = &impl_->persistentScene;
    o->persistent_ = true;
  }
}

// ---- templates

GameObject& Engine::instantiate(const Template& t, const glm::vec3& position, const glm::quat& rotation,
                                Transform* parent) {
  // A template named "Box" gives an object named "Box(Clone)"; one without a name gives "Object".
  GameObject& o = createObject(t.name.empty() ? std::string("Object") : t.name + "(Clone)",
                               parent ? parent->gameObject().scene() : nullptr);
  if (parent) o.transform().setParent(parent, false);
  o.transform().setPosition(position);
  o.transform().setRotation(rotation);
  // Holds back the components' Awake until the build function has returned, so they wake in a
  // finished object. An instantiate inside another build waits for the outer one.
  beginBuild();
  try {
    if (t.build) t.build(o);
  } catch (const std::exception& e) {
    log::error(fmt::format("template {} failed to build: {}", t.name, e.what()));
  }
  endBuild();
  return o;
}

GameObject& Engine::instantiate(const Template& t, Transform* parent) {
  return instantiate(t, parent ? parent->position() : glm::vec3(0), parent ? parent->rotation() : glm::quat(1, 0, 0, 0),
                     parent);
}

void Engine::beginBuild() { ++impl_->buildDepth; }

void Engine::endBuild() {
  Impl& m = *impl_;
  if (--m.buildDepth > 0) return;
  // Awake every component of the build first, then enable them, as a scene load does.
  while (!m.awaitingAwake.empty()) {
    std::vector<Behaviour*> batch;
    batch.swap(m.awaitingAwake);
    // An Awake may destroy components that come later in the batch; the references turn null for
    // those.
    std::vector<Ref<Behaviour>> refs(batch.begin(), batch.end());
    for (auto& r : refs)
      if (Behaviour* b = r.get())
        if (!b->awoken_ && b->gameObject_->activeInHierarchy() && !b->pendingDestroy_) {
          b->awoken_ = true;
          guarded(*b, "Awake", [&] { b->awake(); });
        }
    // The second pass finds awoken_ set and goes on to OnEnable. An OnEnable can therefore rely on
    // the Awake of the other active components in its batch.
    for (auto& r : refs)
      if (Behaviour* b = r.get()) m.awakeAndEnable(*b);
  }
}

// ---- destruction

void Engine::destroy(GameObject& object, double delay) {
  if (object.destroyed_) return;
  if (delay > 0) {
    // The object is not marked as pending, so it works normally until game time reaches the
    // moment. The reference copes with its being destroyed before then.
    impl_->delayedDestroys.push_back({time_.time + delay, Ref<GameObject>(&object)});
    return;
  }
  if (object.pendingDestroy_) return;
  // Keeps a second request from queuing the object again. The object stays usable until the end of
  // the frame.
  object.pendingDestroy_ = true;
  impl_->pendingDestroys.push_back(&object);
}

void Engine::destroy(Behaviour& component) {
  if (component.destroyed_ || component.pendingDestroy_) return;
  // Besides preventing a second entry, the flag stops awakeAndEnable from waking or enabling the
  // component in the meantime.
  component.pendingDestroy_ = true;
  impl_->pendingComponentDestroys.push_back(&component);
}

void Engine::destroyImmediate(GameObject& object) {
  impl_->destroyObjects({&object});
  impl_->compactObjects();
}

// ---- lookup

GameObject* Engine::findWithTag(std::string_view tag) const {
  auto it = impl_->tags.find(std::string(tag));
  if (it == impl_->tags.end()) return nullptr;
  // Gives the first active object in the order in which objects received this tag.
  for (GameObject* o : it->second)
    if (!o->destroyed_ && o->activeInHierarchy()) return o;
  return nullptr;
}

std::vector<GameObject*> Engine::findGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  auto it = impl_->tags.find(std::string(tag));
  if (it == impl_->tags.end()) return out;
  for (GameObject* o : it->second)
    if (!o->destroyed_ && o->activeInHierarchy()) out.push_back(o);
  return out;
}

GameObject* Engine::find(std::string_view name) const {
  for (auto& o : impl_->objects)
    if (o && !o->destroyed_ && o->name_ == name && o->activeInHierarchy()) return o.get();
  return nullptr;
}

GameObject* Engine::findIncludingInactive(std::string_view name) const {
  for (auto& o : impl_->objects)
    if (o && !o->destroyed_ && o->name_ == name) return o.get();
  return nullptr;
}

std::vector<GameObject*> Engine::allObjects() const {
  std::vector<GameObject*> out;
  out.reserve(impl_->objects.size());
  for (auto& o : impl_->objects)
    if (o && !o->destroyed_) out.push_back(o.get());
  return out;
}

// ---- internal

void Engine::processingChanged(Behaviour& b, Hook hook) {
  // Only a started, enabled component on an active object is in the lists at all.
  if (b.destroyed_ || b.pendingDestroy_ || !b.started_ || !b.enabledCalled_) return;
  if (Impl::wants(b, hook)) {
    impl_->listAdd(b, hook);
  } else if (b.listed_ & bit(hook)) {
    // The pointer stays in the vector until compaction, since this may be called from the very
    // hook being dispatched.
    b.listed_ &= ~bit(hook);
    for (Impl::HookList* l : impl_->lists)
      if (l->hook == hook) l->dirty = true;
  }
}

void Engine::componentAdded(Behaviour& b) {
  if (impl_->buildDepth > 0) {
    impl_->awaitingAwake.push_back(&b);
    return;
  }
  impl_->awakeAndEnable(b);
}

void Engine::componentEnabledChanged(Behaviour& b, bool on) {
  if (on) {
    // During a build, a component that has not woken yet is left to endBuild, so that enabling it
    // early does not upset the order of Awake before OnEnable.
    if (impl_->buildDepth > 0 && !b.awoken_) return;
    impl_->awakeAndEnable(b);
  } else {
    impl_->disable(b);
  }
}

void Engine::tagChanged(GameObject& o, const std::string& oldTag) {
  auto& v = impl_->tags[oldTag];
  v.erase(std::remove(v.begin(), v.end(), &o), v.end());
  impl_->tags[o.tag_].push_back(&o);
}

void Engine::objectActivated(GameObject& o, bool on) {
  ++hierarchyVersion_;
  std::vector<GameObject*> all;
  impl_->collectTree(o, all);
  for (GameObject* x : all) {
    // Descendants that are switched off themselves, or sit under one that is, stay off when an
    // ancestor comes on. When going off, disable ignores components that were not enabled.
    if (on && !x->activeInHierarchy()) continue;
    // Collected as references because the hooks below may add components to this object or destroy
    // some.
    std::vector<Ref<Behaviour>> comps;
    for (auto& c : x->components_) comps.emplace_back(c.get());
    for (auto& r : comps) {
      Behaviour* b = r.get();
      if (!b) continue;
      if (on) {
        if (impl_->buildDepth > 0 && !b->awoken_) continue;
        impl_->awakeAndEnable(*b);
      } else {
        impl_->disable(*b);
        // Routines end with their object's deactivation.
        while (!b->routines_.empty()) impl_->killRoutine(b->routines_.back());
      }
    }
  }
}

std::uint64_t Engine::startRoutine(Behaviour& owner, Routine routine) {
  // Zero stands for no routine; ids start at 1, and stopping zero does nothing.
  if (!routine.valid() || routine.done()) return 0;
  if (owner.destroyed_ || !owner.gameObject_->activeInHierarchy()) {
    log::warning(fmt::format("Coroutine couldn't be started because the game object '{}' is inactive!", owner.name()));
    return 0;
  }
  Impl& m = *impl_;
  const std::uint64_t id = m.nextRoutineId++;
  auto h = routine.handle();
  // Set before the first resume, because the awaitables read the id from the promise when they
  // schedule a wake.
  h.promise().id = id;
  m.routines.emplace(id, Impl::RoutineEntry{&owner, std::move(routine)});
  owner.routines_.push_back(id);
  // The body runs at once, up to its first suspension. It may finish or be stopped there, and then
  // zero is returned.
  m.resume(Impl::Wake{id, h, 0});
  return m.routines.count(id) ? id : 0;
}

void Engine::stopRoutine(std::uint64_t id) { impl_->killRoutine(id); }
bool Engine::routineAlive(std::uint64_t id) const { return impl_->routines.count(id) > 0; }

void Engine::scheduleGameWake(Routine::Handle h, double delay) {
  const auto key = impl_->addWake(h.promise().id, h);
  impl_->gameWakes.push(Impl::Due{time_.time + delay, impl_->seq++, key, time_.frameCount});
}

void Engine::scheduleRealWake(Routine::Handle h, double delay) {
  const auto key = impl_->addWake(h.promise().id, h);
  impl_->realWakes.push(Impl::Due{time_.realtimeSinceStartup + delay, impl_->seq++, key, time_.frameCount});
}

void Engine::scheduleNextFrame(Routine::Handle h) { impl_->nextFrame.push_back({h.promise().id, h, time_.frameCount}); }

void Engine::scheduleWhen(Routine::Handle h, std::function<bool()> pred) {
  impl_->whens.push_back({{h.promise().id, h, time_.frameCount}, std::move(pred)});
}

void Engine::scheduleRequest(Routine::Handle h, const std::shared_ptr<WebRequest>& request) {
  const std::uint64_t id = h.promise().id;
  const std::uint64_t serial = impl_->serial;
  // Completion runs on the main thread; the routine resumes in this frame's routine pass, and
  // only if it is still alive then, in the engine that started the wait.
  request->onComplete([serial, id, h](const WebResult&) {
    // The callback can outlast the engine, so nothing of it is captured, only its serial number. A
    // result that arrives for another engine is ignored.
    if (!gCurrent || gCurrent->impl_->serial != serial) return;
    gCurrent->impl_->ready.push_back({id, h, 0});
  });
}

void Engine::addInvoke(Behaviour& owner, std::string_view name, double delay, double period) {
  Impl& m = *impl_;
  const std::uint64_t id = m.nextInvokeId++;
  m.invokes.emplace(id, Impl::InvokeEntry{&owner, std::string(name), period});
  owner.invokes_.push_back(id);
  // A negative delay counts as zero. The frame number still puts the call off to the next frame.
  m.invokeHeap.push(Impl::Due{time_.time + std::max(0.0, delay), m.seq++, id, time_.frameCount});
}

void Engine::cancelInvokes(Behaviour& owner, std::string_view name, bool all) {
  Impl& m = *impl_;
  auto& v = owner.invokes_;
  v.erase(std::remove_if(v.begin(), v.end(),
                         [&](std::uint64_t id) {
                           auto it = m.invokes.find(id);
                           // An id with no entry left is cleared out of the owner's list along the
                           // way.
                           if (it == m.invokes.end()) return true;
                           if (all || it->second.name == name) {
                             m.invokes.erase(it);
                             return true;
                           }
                           return false;
                         }),
          v.end());
}

bool Engine::hasInvoke(const Behaviour& owner, std::string_view name, bool any) const {
  for (std::uint64_t id : owner.invokes_) {
    auto it = impl_->invokes.find(id);
    if (it != impl_->invokes.end() && (any || it->second.name == name)) return true;
  }
  return false;
}

// Counts live entries and not heap items, which may still include cancelled calls.
std::size_t Engine::pendingInvokeCount() const { return impl_->invokes.size(); }
std::size_t Engine::liveRoutineCount() const { return impl_->routines.size(); }

// =============================================================================================
// Awaitables

void WaitForSeconds::await_suspend(Routine::Handle h) const { Engine::current().scheduleGameWake(h, seconds); }
void WaitForSecondsRealtime::await_suspend(Routine::Handle h) const { Engine::current().scheduleRealWake(h, seconds); }
void NextFrame::await_suspend(Routine::Handle h) const { Engine::current().scheduleNextFrame(h); }
void WaitUntil::await_suspend(Routine::Handle h) const { Engine::current().scheduleWhen(h, pred); }

// With no request or a finished one, the routine goes straight on without suspending.
bool WaitForRequest::await_ready() const noexcept { return !request || request->isDone(); }
void WaitForRequest::await_suspend(Routine::Handle h) const { Engine::current().scheduleRequest(h, request); }
const WebResult& WaitForRequest::await_resume() const {
  // Static because a reference is returned, which has to stay valid after the call.
  static const WebResult kNoRequest{true, "no request", 0, {}};
  return request ? request->result() : kNoRequest;
}

}  // namespace ql
