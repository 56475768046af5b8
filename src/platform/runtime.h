// Process-wide runtime pieces under the engine: the main-thread queue, the static-state reset
// registry, the seedable random source, and Ref, the checked handle to engine objects.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace ql {

// Raised when code reaches an object that does not exist (an unset published instance, a
// destroyed object). The ad code's guards turn it into their log line.
class MissingObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// Main-thread queue: worker threads post work; the frame drains it before the update.

class MainThreadQueue {
 public:
  void post(std::function<void()> task);
  // Runs every task posted so far (tasks posted while draining wait for the next drain).
  // Returns the number run.
  int drain();
  bool empty() const;

  // Work running on other threads that will post here when it ends (web transfers). A run on
  // the virtual clock waits for it instead of racing ahead of it in game time. Local work (file
  // reads, decoding and encoding) always ends soon, so such a run waits for all of it before a
  // frame: its result then lands on the same frame however busy the machine is. Remote work
  // (a server's answer) may never end and is waited for one frame's time at most.
  enum class Work { Remote, Local };
  void beginWork(Work kind = Work::Remote);
  void endWork(Work kind = Work::Remote);
  // Posts the completion of one piece of work and ends it in the same step, so whoever sees the
  // task waiting also sees the work ended (and nobody sees neither).
  void finishWork(std::function<void()> task, Work kind = Work::Remote);
  int workInFlight() const;
  int localWorkInFlight() const;
  // Blocks until a task is waiting or the timeout passes; true when a task is waiting.
  bool waitForTask(std::chrono::nanoseconds timeout);
  // Blocks until no local work is in flight or the timeout passes; true when none is.
  bool waitForLocalWork(std::chrono::nanoseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::function<void()>> tasks_;
  int inFlight_ = 0;       // all work, local work included
  int localInFlight_ = 0;  // the local part
};

MainThreadQueue& mainThreadQueue();
inline void postToMainThread(std::function<void()> task) { mainThreadQueue().post(std::move(task)); }
// True on the thread that first called this (the thread that runs the frame loop).
bool isMainThread();
void markMainThread();

// ---------------------------------------------------------------------------------------------
// Static-state reset registry: every holder of static game state registers how to return to its
// first state, so a test or a fresh app start can reset the whole process.

class StaticReset {
 public:
  explicit StaticReset(std::function<void()> reset);
};
void resetAllStatics();

// ---------------------------------------------------------------------------------------------
// The one random source of the run (seedable, so a headless run can be replayed).

class Random {
 public:
  void seed(std::uint64_t seed);
  std::uint64_t seedValue() const { return seed_; }
  // Integer in [minInclusive, maxExclusive); returns minInclusive when the range is empty.
  int range(int minInclusive, int maxExclusive);
  // Float in [minInclusive, maxInclusive].
  float range(float minInclusive, float maxInclusive);
  float value();  // [0, 1]
  std::mt19937_64& generator() { return gen_; }

 private:
  std::uint64_t seed_ = 1;
  std::mt19937_64 gen_{1};
};

Random& random();

// ---------------------------------------------------------------------------------------------
// Object lifetime tokens and checked handles.

// Base of everything a Ref can point to; the token goes null when the object dies.
class Object {
 public:
  Object() : token_(std::make_shared<Object*>(this)) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { *token_ = nullptr; }
  const std::shared_ptr<Object*>& lifeToken() const { return token_; }
  // Marks the object dead for every Ref before it is really freed.
  void markDead() { *token_ = nullptr; }

 private:
  std::shared_ptr<Object*> token_;
};

// A handle that knows when its object is gone. Reaching through an empty one throws
// MissingObjectError; test with `if (ref)`.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {
    if (object) {
      token_ = static_cast<const Object*>(object)->lifeToken();
      ptr_ = object;
    }
  }
  Ref(T& object) : Ref(&object) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.get()) {}

  T* get() const { return token_ && *token_ ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return &checked(); }
  T& operator*() const { return checked(); }
  T& checked() const {
    T* p = get();
    if (!p) throw MissingObjectError("reference to a missing object");
    return *p;
  }
  void reset() {
    token_.reset();
    ptr_ = nullptr;
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* o) const { return get() == o; }

 private:
  std::shared_ptr<Object*> token_;
  T* ptr_ = nullptr;
};

// A published instance (the game's `instance` and `..._ins` fields): a Ref that also resets to
// empty with the rest of the static state.
template <class T>
class Instance : public Ref<T> {
 public:
  Instance() : reset_([this] { this->reset(); }) {}
  Instance& operator=(T* object) {
    Ref<T>::operator=(Ref<T>(object));
    return *this;
  }
  Instance& operator=(std::nullptr_t) {
    this->reset();
    return *this;
  }

 private:
  StaticReset reset_;
};

}  // namespace ql
