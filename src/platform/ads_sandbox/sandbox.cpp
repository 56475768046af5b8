// The sandbox networks' shared machinery: the driver object that answers requests on the
// engine clock, the seeded draws, the request record, the AdMob event thread and the creatives.
#include "platform/ads_sandbox/sandbox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/ui.h"

namespace ql::ads::detail {
namespace {

// ---------------------------------------------------------------------------------------------
// The AdMob-like network's event thread: a real thread that runs queued tasks in order.

class EventThread {
 public:
  ~EventThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
      (void)isMainThread();  // the main thread must be known before another thread asks
      thread_ = std::thread([this] { run(); });
    }
    tasks_.push_back(std::move(task));
    wake_.notify_one();
  }

  // Waits until every task posted so far has run; false after the time-out.
  bool waitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [this] { return tasks_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stop_ || !tasks_.empty(); });
      if (tasks_.empty() && stop_) return;
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      busy_ = true;
      lock.unlock();
      try {
        task();
      } catch (...) {
        // A listener that throws must not end the network's thread.
      }
      task = nullptr;  // its captures die here, off the lock
      lock.lock();
      busy_ = false;
      if (tasks_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

EventThread& eventThread() {
  static EventThread thread;
  return thread;
}

// ---------------------------------------------------------------------------------------------
// The driver: a persistent object of the running engine whose update answers due requests.

// A general timer (fire) or the answer to a load request (deliver to target): the answer needs
// no callback object, so a request allocates nothing here beyond the list's own storage.
struct Timer {
  std::uint64_t id;
  double due;
  std::function<void()> fire;
  std::weak_ptr<void> target;
  AnswerFn deliver = nullptr;
  LoadAnswer answer;
};

// Runs an SDK callback as the engine runs script code: an error in it is logged, and the network
// (and the frame) go on.
template <class F>
void runGuarded(const F& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    log::error(fmt::format("exception in an ad network callback: {}", e.what()));
  } catch (...) {
    log::error("exception in an ad network callback");
  }
}

void runCallback(const std::function<void()>& fn) {
  if (fn) runGuarded(fn);
}

void runTimer(const Timer& t) {
  if (!t.deliver) {
    runCallback(t.fire);
    return;
  }
  const std::shared_ptr<void> target = t.target.lock();  // alive for the whole call
  if (target) runGuarded([&] { t.deliver(target.get(), t.answer); });
}

// The request record, compact: each distinct identifier is stored once, a request is 16 bytes
// in blocks (no reallocation, no copy of what was recorded when it grows). It keeps the latest
// kRequestRecordLimit requests (16 MiB), so a process that runs for days does not grow with it.
constexpr std::size_t kRequestRecordLimit = std::size_t{1} << 20;

struct StoredRequest {
  Network network;
  Format format;
  std::uint32_t unit;  // index in RequestLog::units
  bool filled;
  double time;
};

// Per network and format: the counts so far and the answers still on their way.
struct Activity {
  FormatActivity counts;
  struct Due {
    double at;
    bool filled;
    std::string error;
  };
  std::vector<Due> due;  // answers decided but not yet arrived, in the order decided
  // Moves the answers that have arrived by now into the counts.
  void settle(double now) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < due.size(); ++i) {
      Due& d = due[i];
      if (d.at <= now) {
        counts.anyAnswer = true;
        counts.lastFilled = d.filled;
        if (d.filled) {
          ++counts.fills;
        } else {
          ++counts.failures;
          counts.lastError = d.error;
        }
      } else {
        if (kept != i) due[kept] = std::move(d);  // (never onto itself: that would empty the text)
        ++kept;
      }
    }
    due.resize(kept);
    counts.loading = static_cast<int>(due.size());
  }
};

struct RequestLog {
  std::deque<StoredRequest> entries;
  std::vector<std::string> units;
  std::unordered_map<std::string, std::uint32_t> unitIndex;
  std::uint32_t lastUnit[3][4] = {};  // the identifier each network and format used last
  bool hasLast[3][4] = {};

  void add(Network n, Format f, const std::string& unitId, double time, bool filled) {
    const int ni = static_cast<int>(n), fi = static_cast<int>(f);
    std::uint32_t& last = lastUnit[ni][fi];
    if (!hasLast[ni][fi] || units[last] != unitId) {
      auto [it, added] = unitIndex.try_emplace(unitId, static_cast<std::uint32_t>(units.size()));
      if (added) units.push_back(unitId);
      last = it->second;
      hasLast[ni][fi] = true;
    }
    if (entries.size() == kRequestRecordLimit) entries.pop_front();
    entries.push_back({n, f, last, filled, time});
  }
  void clear() { *this = RequestLog{}; }
};

class SandboxDriver : public Behaviour {
 public:
  void update() override;
  void lateUpdate() override;
};

struct State {
  std::vector<Timer> timers;
  std::uint64_t nextId = 1;
  Ref<SandboxDriver> driver;
  std::mt19937_64 rng[3];
  bool seeded[3] = {false, false, false};
  RequestLog requests;
  Activity activity[3][4];
  std::vector<Ref<GameObject>> creatives;
};

// Never destroyed: ad objects held in other statics cancel their timers from their own
// destructors at exit, which may run after this file's statics are gone.
State& state() {
  static State& s = *new State;
  return s;
}

StaticReset gReset([] {
  eventThread().waitIdle(std::chrono::seconds(2));
  State& s = state();
  s.timers.clear();
  s.driver.reset();
  for (bool& b : s.seeded) b = false;
  s.requests.clear();
  for (auto& row : s.activity)
    for (Activity& a : row) a = Activity{};
  s.creatives.clear();
});

SandboxDriver& driver() {
  State& s = state();
  if (!s.driver) {
    Engine& e = Engine::current();  // throws MissingObjectError without an engine
    (void)isMainThread();
    GameObject& o = e.createObject("SandboxAdNetworks");
    e.dontDestroyOnLoad(o);
    s.driver = &o.addComponent<SandboxDriver>();
  }
  return *s.driver;
}

void SandboxDriver::update() {
  State& s = state();
  if (s.driver.get() != this) {
    // Left over from before a reset of the static state: the new driver answers now.
    engine().destroy(gameObject());
    return;
  }
  const double t = now();
  std::vector<Timer> due;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < s.timers.size(); ++i) {
    if (s.timers[i].due <= t) due.push_back(std::move(s.timers[i]));
    else if (kept++ != i) s.timers[kept - 1] = std::move(s.timers[i]);
  }
  s.timers.erase(s.timers.begin() + static_cast<std::ptrdiff_t>(kept), s.timers.end());
  // Earliest first, then in the order they were scheduled (ids grow with each schedule; cancel
  // does not keep the list in order).
  std::sort(due.begin(), due.end(),
            [](const Timer& a, const Timer& b) { return a.due < b.due || (a.due == b.due && a.id < b.id); });
  for (const Timer& d : due) runTimer(d);
}

void SandboxDriver::lateUpdate() {
  if (state().driver.get() != this) return;
  // The events raised this frame reach the main-thread queue before the frame ends, so the
  // next frame runs their handlers and a run on the virtual clock replays exactly.
  if (!eventThread().waitIdle(std::chrono::seconds(2)))
    log::warning("sandbox AdMob network: events still being delivered after 2 s");
}

// ---------------------------------------------------------------------------------------------
// Seeded draws and the networks' failure texts

std::uint64_t seedFor(Network n) {
  // Derived from the run's seed without drawing from it, so the game's own random picks do not
  // depend on when the ads ask.
  std::uint64_t x = random().seedValue() + 0x9E3779B97F4A7C15ull * (static_cast<std::uint64_t>(n) + 1);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

double draw(Network n) {
  State& s = state();
  const int i = static_cast<int>(n);
  if (!s.seeded[i]) {
    s.rng[i].seed(seedFor(n));
    s.seeded[i] = true;
  }
  return static_cast<double>(s.rng[i]() >> 11) * (1.0 / 9007199254740992.0);
}

const char* unsupportedText(Network n) {
  switch (n) {
    case Network::AdMob: return "Internal error: ad format not supported on this device";
    case Network::AudienceNetwork: return "Ad format not supported on this device";
    case Network::UnityAds: return "Placement not supported on this device";
  }
  return "not supported";
}

const char* emptyIdText(Network n) {
  switch (n) {
    case Network::AdMob: return "Invalid request: the ad unit ID is empty";
    case Network::AudienceNetwork: return "Invalid placement: the placement ID is empty";
    case Network::UnityAds: return "Invalid game ID: it is empty";
  }
  return "invalid identifier";
}

}  // namespace

double now() { return Engine::exists() ? Engine::current().time().realtimeSinceStartup : 0.0; }

// ---------------------------------------------------------------------------------------------
// Timers, answers and the request record

std::uint64_t schedule(double delay, std::function<void()> fire) {
  driver();
  State& s = state();
  const std::uint64_t id = s.nextId++;
  s.timers.push_back({id, now() + std::max(0.0, delay), std::move(fire), {}, nullptr, {}});
  return id;
}

std::uint64_t scheduleAnswer(std::weak_ptr<void> target, LoadAnswer answer, AnswerFn deliver) {
  driver();
  State& s = state();
  const std::uint64_t id = s.nextId++;
  const double due = now() + std::max(0.0, answer.delay);
  s.timers.push_back({id, due, {}, std::move(target), deliver, std::move(answer)});
  return id;
}

void cancel(std::uint64_t id) {
  if (id == 0) return;
  auto& t = state().timers;
  // Ids are unique: at most one timer goes, and the last one takes its place.
  const auto it = std::find_if(t.begin(), t.end(), [id](const Timer& x) { return x.id == id; });
  if (it == t.end()) return;
  if (it != t.end() - 1) *it = std::move(t.back());
  t.pop_back();
}

void record(Network network, Format format, const std::string& unitId, const LoadAnswer* answer) {
  State& s = state();
  const double t = now();
  s.requests.add(network, format, unitId, t, answer && answer->filled);
  Activity& a = s.activity[static_cast<int>(network)][static_cast<int>(format)];
  ++a.counts.requests;
  // Answers that have arrived move into the counts here too, so the list holds only those on
  // their way even when nothing reads the status (a long headless run).
  a.settle(t);
  if (answer) a.due.push_back({t + std::max(0.0, answer->delay), answer->filled, answer->error});
}

LoadAnswer decideLoad(Network network, Format format, const std::string& unitId) {
  const FormatProfile& p = profiles().at(network, format);
  LoadAnswer a;
  a.delay = p.latency;
  if (!p.supported) {
    a.error = unsupportedText(network);
    a.delay = 0;
  } else if (unitId.empty()) {
    a.error = emptyIdText(network);
    a.delay = std::min(p.latency, 0.1);
  } else if (draw(network) < p.fillRate) {
    a.filled = true;
  } else {
    a.error = p.noFillError;
  }
  record(network, format, unitId, &a);
  return a;
}

void runOnEventThread(std::function<void()> task) { eventThread().post(std::move(task)); }

double density() { return profiles().screenDensity; }

glm::vec2 screenDp() {
  const double d = density();
  return {static_cast<float>(Screen::width() / d), static_cast<float>(Screen::height() / d)};
}

// =============================================================================================
// Creatives

namespace {

constexpr int kFullScreenOrder = 30000;
constexpr int kBannerOrder = 29000;

// Lives on a creative's canvas: counts down in real time and runs the hooks.
class CreativeView : public Behaviour {
 public:
  Network network{};
  Format format{};
  std::string unitId;
  bool fullScreen = false;
  double remaining = 0;
  bool countdownDone = true;
  bool finished = false;
  bool shownOnce = false;
  CreativeHooks hooks;
  Ref<GameObject> closeButton, skipButton;
  Ref<Text> countdownText;

  void update() override {
    if (!fullScreen || countdownDone || finished) return;
    remaining -= engine().time().unscaledDeltaTime;
    if (remaining > 0) {
      if (countdownText)
        countdownText->text = fmt::format("{} in {}", format == Format::Rewarded ? "Reward" : "Close",
                                          static_cast<int>(std::ceil(remaining)));
      return;
    }
    endCountdown();
  }

  void endCountdown() {
    countdownDone = true;
    if (countdownText) countdownText->text = format == Format::Rewarded ? "Reward earned" : "";
    if (skipButton) skipButton->setActive(false);
    if (closeButton) closeButton->setActive(true);
    if (format == Format::Rewarded) runCallback(hooks.rewarded);
  }

  void shown() {
    if (shownOnce) return;
    shownOnce = true;
    ++state().activity[static_cast<int>(network)][static_cast<int>(format)].counts.shows;
    runCallback(hooks.shown);
  }

  void close(bool completed) {
    if (finished) return;
    finished = true;
    GameObject& root = gameObject();
    root.setActive(false);
    engine().destroy(root);
    auto closed = hooks.closed;
    hooks = {};
    if (closed) runCallback([&] { closed(completed); });
  }
};

std::string labelText(Network n, Format f, const std::string& unitId) {
  return fmt::format("Test ad: {} {}\n{}", networkLabel(n), formatLabel(f),
                     unitId.empty() ? "(no identifier)" : unitId);
}

Scene& sceneForAds() {
  Engine& e = Engine::current();
  Scene* s = e.activeScene();
  if (!s) throw MissingObjectError("no scene is loaded to show the ad in");
  return *s;
}

void applyPlacement(RectTransform& rt, const BannerPlacement& p) {
  if (p.fullWidth) {
    rt.anchorMin = {0.0f, p.anchor.y};
    rt.anchorMax = {1.0f, p.anchor.y};
    rt.pivot = {0.5f, p.anchor.y};
    rt.anchoredPosition = {0.0f, p.offset.y};
    rt.sizeDelta = {0.0f, p.size.y};
  } else {
    rt.setAnchor(p.anchor, p.offset, p.size, p.anchor);
  }
}

CreativeView* viewOf(const Ref<GameObject>& root) { return root ? root->getComponent<CreativeView>() : nullptr; }

// Drops the creatives that are gone (closed, removed or destroyed with their scene).
void pruneCreatives() {
  std::erase_if(state().creatives, [](const Ref<GameObject>& r) { return !r || r->destroyed() || !viewOf(r); });
}

// Adds a new creative to the list, first dropping those that are gone, so the list holds what is
// on screen (or held hidden) however long the run.
void keepCreative(GameObject& root) {
  pruneCreatives();
  state().creatives.emplace_back(&root);
}

}  // namespace

void Creative::fullScreen(Network network, Format format, const std::string& unitId, double countdown,
                          CreativeHooks hooks) {
  Scene& scene = sceneForAds();
  Engine& e = scene.engine();
  GameObject& root =
      ui::createCanvas(scene, fmt::format("SandboxAd {} {}", networkKey(network), formatKey(format)), kFullScreenOrder);
  e.dontDestroyOnLoad(root);
  GameObject& panel = ui::createPanel(root, "SandboxAdPanel", Color(0.08f, 0.09f, 0.12f, 0.97f));
  GameObject& body =
      ui::createButton(panel, kCreativeOpen, "", {0.5f, 0.5f}, {0, 20}, {760, 380}, Color::rgb8(36, 70, 120));
  ui::createText(body, kCreativeLabel, labelText(network, format, unitId), 30, {0.5f, 0.5f}, {0, 20}, {720, 300});
  GameObject& count = ui::createText(panel, kCreativeCountdown, "", 26, {0.5f, 0.0f}, {0, 60}, {400, 50});
  GameObject& skip = ui::createButton(panel, kCreativeSkip, "Skip", {1.0f, 1.0f}, {-90, -50}, {140, 60});
  GameObject& close =
      ui::createButton(panel, kCreativeClose, "X", {1.0f, 1.0f}, {-50, -50}, {70, 70}, Color::rgb8(150, 40, 40));

  CreativeView& v = root.addComponent<CreativeView>();
  v.network = network;
  v.format = format;
  v.unitId = unitId;
  v.fullScreen = true;
  v.remaining = countdown;
  v.countdownDone = countdown <= 0;
  v.hooks = std::move(hooks);
  v.closeButton = &close;
  v.skipButton = &skip;
  v.countdownText = count.getComponent<Text>();
  close.setActive(v.countdownDone);
  skip.setActive(!v.countdownDone);

  Ref<CreativeView> ref(&v);
  close.getComponent<Button>()->onClick.addListener([ref] {
    if (ref) ref->close(true);
  });
  skip.getComponent<Button>()->onClick.addListener([ref] {
    if (ref) ref->close(false);
  });
  body.getComponent<Button>()->onClick.addListener([ref] {
    if (ref) runCallback(ref->hooks.clicked);
  });
  if (!v.countdownDone)
    v.countdownText->text = fmt::format("{} in {}", format == Format::Rewarded ? "Reward" : "Close",
                                        static_cast<int>(std::ceil(countdown)));
  keepCreative(root);
  v.shown();
  // A rewarded ad without a countdown pays as soon as it is on screen.
  if (v.countdownDone && format == Format::Rewarded && ref) runCallback(ref->hooks.rewarded);
}

std::shared_ptr<Creative> Creative::banner(Network network, const std::string& unitId, const BannerPlacement& placement,
                                           CreativeHooks hooks) {
  Scene& scene = sceneForAds();
  Engine& e = scene.engine();
  GameObject& root = ui::createCanvas(scene, fmt::format("SandboxBanner {}", networkKey(network)), kBannerOrder);
  e.dontDestroyOnLoad(root);
  Canvas* canvas = root.getComponent<Canvas>();
  canvas->scaleMode = ScaleMode::ConstantPixelSize;
  canvas->constantScale = static_cast<float>(density());
  GameObject& body =
      ui::createButton(root, kCreativeOpen, "", placement.anchor, {0, 0}, placement.size, Color::rgb8(230, 230, 235));
  applyPlacement(*body.getComponent<RectTransform>(), placement);
  GameObject& label =
      ui::createText(body, kCreativeLabel, labelText(network, Format::Banner, unitId), 11, {0.5f, 0.5f}, {0, 0},
                     {placement.size.x, placement.size.y}, TextAnchor::MiddleCenter, Color::rgb8(20, 20, 30));
  label.getComponent<RectTransform>()->stretch(4, 2, 4, 2);

  CreativeView& v = root.addComponent<CreativeView>();
  v.network = network;
  v.format = Format::Banner;
  v.unitId = unitId;
  v.hooks = std::move(hooks);
  Ref<CreativeView> ref(&v);
  body.getComponent<Button>()->onClick.addListener([ref] {
    if (ref) runCallback(ref->hooks.clicked);
  });
  keepCreative(root);
  root.setActive(false);
  auto c = std::shared_ptr<Creative>(new Creative());
  c->root_ = &root;
  return c;
}

Creative::~Creative() { remove(); }

void Creative::setVisible(bool on) {
  if (!root_) return;
  root_->setActive(on);
  if (on)
    if (CreativeView* v = viewOf(root_)) v->shown();
}

bool Creative::visible() const { return root_ && root_->activeSelf(); }

void Creative::place(const BannerPlacement& placement) {
  if (!root_) return;
  if (Transform* t = root_->transform().find(kCreativeOpen))
    if (auto* rt = t->gameObject().getComponent<RectTransform>()) applyPlacement(*rt, placement);
  if (Canvas* c = root_->getComponent<Canvas>()) c->constantScale = static_cast<float>(density());
}

void Creative::remove() {
  if (!root_) return;
  if (CreativeView* v = viewOf(root_)) v->hooks = {};
  root_->setActive(false);
  if (Engine::exists() && !root_->destroyed()) root_->engine().destroy(*root_);
  root_.reset();
}

}  // namespace ql::ads::detail

namespace ql::ads {

std::vector<RequestRecord> requests() {
  const detail::RequestLog& log = detail::state().requests;
  std::vector<RequestRecord> out;
  out.reserve(log.entries.size());
  for (const detail::StoredRequest& r : log.entries)
    out.push_back({r.network, r.format, log.units[r.unit], r.time, r.filled});
  return out;
}

FormatActivity activity(Network network, Format format) {
  detail::Activity& a = detail::state().activity[static_cast<int>(network)][static_cast<int>(format)];
  a.settle(detail::now());
  return a.counts;
}

std::vector<CreativeInfo> creatives() {
  std::vector<CreativeInfo> out;
  detail::pruneCreatives();
  for (const auto& r : detail::state().creatives) {
    const detail::CreativeView* v = detail::viewOf(r);
    if (v->finished) continue;
    out.push_back({v->network, v->format, v->unitId, r->activeSelf(), r.get()});
  }
  return out;
}

GameObject* fullScreenCreative() {
  GameObject* top = nullptr;
  for (const CreativeInfo& c : creatives())
    if (c.visible && c.format != Format::Banner) top = c.object;
  return top;
}

void waitForEvents() { detail::eventThread().waitIdle(std::chrono::seconds(10)); }

std::size_t pendingRequests() { return detail::state().timers.size(); }

}  // namespace ql::ads
