// Reachability from the settings, and opening URLs and store links with the desktop's opener.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"

extern char** environ;

namespace ql {

Reachability internetReachability() {
  const std::string mode = settings().getString("reachability", "auto");
  return mode == "offline" ? Reachability::NotReachable : Reachability::ReachableViaLocalArea;
}

namespace {

constexpr const char* kStoreDetails = "https://play.google.com/store/apps/details?";
constexpr const char* kStoreSearch = "https://play.google.com/store/search?";

struct OpenerState {
  std::mutex mutex;
  std::function<void(const std::string&)> opener;
  std::vector<std::string> opened;
  std::atomic<bool> noOpenerTold{false};
};

OpenerState& state() {
  static OpenerState s;
  return s;
}

// A fresh app start forgets what earlier runs opened and tells a missing opener again; the
// opener a test installed stays.
const StaticReset kResetOpened([] {
  clearOpenedUrls();
  state().noOpenerTold = false;
});

std::string schemeOf(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

bool startsWithNoCase(const std::string& s, const std::string& prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// The desktop opener: xdg-open with the address as its one argument, no shell in between.
// QUILLON_OPEN_URLS=log in the environment (every test run sets it) only logs the address, as
// the open_urls setting does, so no run under test starts a browser.
void launchDesktopOpener(const std::string& url) {
  const char* fromEnvironment = std::getenv("QUILLON_OPEN_URLS");
  const std::string mode =
      fromEnvironment && *fromEnvironment ? fromEnvironment : settings().getString("open_urls", "");
  if (mode == "log") {
    log::info("open url: " + url);
    return;
  }
  std::string program = "xdg-open";
  std::string address = url;
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  if (rc == ENOENT) {
    // A desktop without an opener: whoever plays can still open the address by hand.
    if (!state().noOpenerTold.exchange(true))
      log::warning("No program to open addresses is installed (xdg-open not found); they are printed instead");
    log::info("open url: " + url);
    std::fprintf(stderr, "quillon: open this address in a browser: %s\n", url.c_str());
    return;
  }
  if (rc != 0) {
    log::warning("Cannot open url " + url + ": xdg-open: " + std::strerror(rc));
    return;
  }
  // Reaped off the main thread so the opener never leaves a zombie and never blocks a frame.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
}

}  // namespace

std::string storeWebAddress(const std::string& url) {
  if (startsWithNoCase(url, "market://details?")) return kStoreDetails + url.substr(std::strlen("market://details?"));
  if (startsWithNoCase(url, "market://search?")) return kStoreSearch + url.substr(std::strlen("market://search?"));
  return url;
}

bool openUrl(const std::string& url) {
  const std::string scheme = schemeOf(url);
  const bool allowed = scheme == "market" || scheme == "https" || scheme == "http" || scheme == "mailto";
  // Control characters have no place in an address and would garble the opener's argument.
  const bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
  if (!allowed || !clean) {
    log::warning("open url refused (only market:, https:, http: and mailto: addresses open): " +
                 (clean ? url : std::string("address with control characters")));
    return false;
  }
  const std::string address = storeWebAddress(url);
  std::function<void(const std::string&)> opener;
  {
    std::lock_guard lock(state().mutex);
    state().opened.push_back(address);
    opener = state().opener;
  }
  if (opener) opener(address);
  else launchDesktopOpener(address);
  return true;
}

void setUrlOpener(std::function<void(const std::string&)> opener) {
  std::lock_guard lock(state().mutex);
  state().opener = std::move(opener);
}

const std::vector<std::string>& openedUrls() { return state().opened; }

void clearOpenedUrls() {
  std::lock_guard lock(state().mutex);
  state().opened.clear();
}

}  // namespace ql
