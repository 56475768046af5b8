// Internals shared by the three sandbox networks: the answer timers on the engine clock, the
// per-network seeded draws, the request record, the AdMob event thread and the test creatives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <glm/glm.hpp>

#include "platform/ads.h"
#include "platform/engine.h"

namespace ql::ads::detail {

// Engine real time (goes on while game time is frozen, follows the virtual clock headless).
double now();

// Runs fire on the main thread once delay seconds of engine real time have passed, from the
// sandbox's driver object (created in the running engine on first use). Returns an id for cancel.
std::uint64_t schedule(double delay, std::function<void()> fire);
void cancel(std::uint64_t id);

// The answer to one load request, drawn from the network's seeded generator.
struct LoadAnswer {
  bool filled = false;
  std::string error;
  double delay = 0;
};

// Delivers a load answer: runs deliver(target, answer) on the main thread once answer.delay
// seconds of engine real time have passed, if the target still exists then (it is kept alive
// during the call). Same order and cancel as schedule, without a callback object per request.
using AnswerFn = void (*)(void* target, const LoadAnswer& answer);
std::uint64_t scheduleAnswer(std::weak_ptr<void> target, LoadAnswer answer, AnswerFn deliver);
// Records the request and decides it by the profile: unsupported formats and empty identifiers
// fail, the rest fill at the profile's rate.
LoadAnswer decideLoad(Network network, Format format, const std::string& unitId);
// Records a request; with its answer (decideLoad passes it), the answer counts in the
// network's activity once its delay has passed.
void record(Network network, Format format, const std::string& unitId, const LoadAnswer* answer = nullptr);

// The AdMob-like network's own thread: tasks run there in order.
void runOnEventThread(std::function<void()> task);

// Raises an SDK event on the event thread with a snapshot of its handlers taken now.
template <class... Args>
void raiseOnEventThread(const SdkEvent<Args...>& event, Args... args) {
  if (event.size() == 0) return;
  runOnEventThread([handlers = event.handlers(), args...] {
    for (const auto& h : handlers)
      if (h) h(args...);
  });
}

// ---- test creatives

struct CreativeHooks {
  std::function<void()> shown;                 // on screen for the first time
  std::function<void()> clicked;               // the ad's body was tapped
  std::function<void()> rewarded;              // the countdown of a rewarded ad ran out
  std::function<void(bool completed)> closed;  // completed: closed after the countdown
};

// Where a banner sits, in density-independent units on a canvas scaled by the screen density.
struct BannerPlacement {
  glm::vec2 anchor{0.5f, 0.0f};  // (0,0) bottom-left of the screen, (1,1) top-right
  glm::vec2 offset{0.0f, 0.0f};  // of the banner's pivot (= anchor corner) from the anchor
  glm::vec2 size{320.0f, 50.0f};
  bool fullWidth = false;  // stretches across the screen
};

class Creative {
 public:
  // Puts a full-screen ad on top of everything; it stays until the player closes it (whatever
  // happens to the ad object meanwhile). Hooks run on the main thread. Throws MissingObjectError
  // when no scene is loaded to show it in.
  static void fullScreen(Network network, Format format, const std::string& unitId, double countdown,
                         CreativeHooks hooks);
  // A banner, hidden until setVisible(true); the handle owns it (its end removes the banner).
  static std::shared_ptr<Creative> banner(Network network, const std::string& unitId, const BannerPlacement& placement,
                                          CreativeHooks hooks);
  ~Creative();
  void setVisible(bool on);
  bool visible() const;
  void place(const BannerPlacement& placement);
  // Takes it off the screen for good (no hook runs).
  void remove();

 private:
  Creative() = default;
  Ref<GameObject> root_;
};

// Screen density (pixels per density-independent unit) and the screen in those units.
double density();
glm::vec2 screenDp();

}  // namespace ql::ads::detail
