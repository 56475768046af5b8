// Main-thread queue, static reset registry and the random source.
#include "platform/runtime.h"

#include <thread>

namespace ql {

// Passes tasks from any thread to whichever thread drains the queue, and counts background work
// still under way, with local work also counted separately. One mutex guards the tasks and both
// counts, and one condition variable wakes waiters for either. The rest is process-wide state: the
// main thread's identity, reset callbacks run together on request, and a seedable random
// generator.
void MainThreadQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  posted_.notify_all();
}

int MainThreadQueue::drain() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    // Taking the whole batch lets tasks run unlocked, so they may post more; those wait for the
    // next drain.
    tasks.swap(tasks_);
  }
  for (auto& t : tasks) t();
  return static_cast<int>(tasks.size());
}

bool MainThreadQueue::empty() const {
  std::lock_guard lock(mutex_);
  return tasks_.empty();
}

void MainThreadQueue::beginWork(Work kind) {
  std::lock_guard lock(mutex_);
  ++inFlight_;
  if (kind == Work::Local) ++localInFlight_;
}

void MainThreadQueue::endWork(Work kind) {
  {
    std::lock_guard lock(mutex_);
    --inFlight_;
    if (kind == Work::Local) --localInFlight_;
  }
  posted_.notify_all();
}

// Queues the result and lowers the counts under one lock, so nobody can see the work finished
// before its task is in the queue. It replaces endWork for that piece of work.
void MainThreadQueue::finishWork(std::function<void()> task, Work kind) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    --inFlight_;
    if (kind == Work::Local) --localInFlight_;
  }
  posted_.notify_all();
}

int MainThreadQueue::workInFlight() const {
  std::lock_guard lock(mutex_);
  return inFlight_;
}

int MainThreadQueue::localWorkInFlight() const {
  std::lock_guard lock(mutex_);
  return localInFlight_;
}

bool MainThreadQueue::waitForTask(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  // Returns at once if a task is already queued and false on timeout; it does not run or remove
  // the task.
  return posted_.wait_for(lock, timeout, [this] { return !tasks_.empty(); });
}

bool MainThreadQueue::waitForLocalWork(std::chrono::nanoseconds timeout) {
  std::unique_lock lock(mutex_);
  return posted_.wait_for(lock, timeout, [this] { return localInFlight_ == 0; });
}

MainThreadQueue& mainThreadQueue() {
  static MainThreadQueue queue;
  return queue;
}

namespace {
std::thread::id& mainThreadId() {
  // Until markMainThread is called, the first thread to ask counts as the main one.
  static std::thread::id id = std::this_thread::get_id();
  return id;
}
}  // namespace

void markMainThread() { mainThreadId() = std::this_thread::get_id(); }
bool isMainThread() { return std::this_thread::get_id() == mainThreadId(); }

namespace {
std::vector<std::function<void()>>& resets() {
  static std::vector<std::function<void()>> r;
  return r;
}
}  // namespace

StaticReset::StaticReset(std::function<void()> reset) { resets().push_back(std::move(reset)); }

void resetAllStatics() {
  // Runs in registration order; a callback must not register another, as growing the vector would
  // invalidate this loop.
  for (auto& r : resets()) r();
}

void Random::seed(std::uint64_t seed) {
  seed_ = seed;
  gen_.seed(seed);
}

int Random::range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  // The distribution includes both ends, hence the -1: range(0, 3) yields 0, 1 or 2.
  std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
  return d(gen_);
}

float Random::range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  std::uniform_real_distribution<float> d(minInclusive, maxInclusive);
  return d(gen_);
}

float Random::value() { return range(0.0f, 1.0f); }

Random& random() {
  static Random r;
  return r;
}

}  // namespace ql
