// The sandbox networks' profiles: the shipped ones, and the settings that choose and adjust them.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "platform/ads.h"
#include "platform/runtime.h"
#include "platform/settings.h"

namespace ql::ads {

// These are the network parts of setting names, as in ads.facebook.native.latency, so changing one
// breaks existing settings. The final return serves values outside the enum.
const char* networkKey(Network n) {
  switch (n) {
    case Network::AdMob: return "admob";
    case Network::AudienceNetwork: return "facebook";
    case Network::UnityAds: return "unity";
  }
  return "?";
}

// The format parts of setting names; formatByKey() compares against them.
const char* formatKey(Format f) {
  switch (f) {
    case Format::Banner: return "banner";
    case Format::Interstitial: return "interstitial";
    case Format::Rewarded: return "rewarded";
    case Format::Native: return "native";
  }
  return "?";
}

const char* networkLabel(Network n) {
  switch (n) {
    case Network::AdMob: return "AdMob";
    case Network::AudienceNetwork: return "Audience Network";
    case Network::UnityAds: return "Unity Ads";
  }
  return "?";
}

const char* formatLabel(Format f) {
  switch (f) {
    case Format::Banner: return "Banner";
    case Format::Interstitial: return "Interstitial";
    case Format::Rewarded: return "Rewarded video";
    case Format::Native: return "Native";
  }
  return "?";
}

namespace {

// The loops and key lookups below walk these two lists. A new network or format must be added
// here, or its settings are rejected as unknown and its profile is left unfilled.
constexpr Network kNetworks[] = {Network::AdMob, Network::AudienceNetwork, Network::UnityAds};
constexpr Format kFormats[] = {Format::Banner, Format::Interstitial, Format::Rewarded, Format::Native};

// The texts each network answers a request with when it has nothing to show.
const char* noFillText(Network n, Format f) {
  switch (n) {
    case Network::AdMob: return "No fill.";
    case Network::AudienceNetwork: return "No fill";
    case Network::UnityAds:
      return f == Format::Banner         ? "No fill for placement banner"
             : f == Format::Interstitial ? "No fill for placement video"
             : f == Format::Rewarded     ? "No fill for placement rewardedVideo"
                                         : "No fill for placement native";
  }
  return "No fill";
}

const char* networkErrorText(Network n) {
  switch (n) {
    case Network::AdMob: return "Network Error";
    case Network::AudienceNetwork: return "Network Error";
    case Network::UnityAds: return "Network error: the ad server could not be reached";
  }
  return "Network Error";
}

// The base that every shipped profile starts from: all pairs are filled in first, and the
// exceptions follow after the loop because the loop would overwrite them.
Profiles defaultProfile() {
  Profiles p;
  p.name = "default";
  for (Network n : kNetworks)
    for (Format f : kFormats) {
      // A reference into p, so the assignments below change the profile itself.
      FormatProfile& fp = p.at(n, f);
      fp.noFillError = noFillText(n, f);
      fp.supported = true;
      switch (f) {
        case Format::Banner:
          fp.fillRate = 0.95;
          fp.latency = 0.4;
          fp.countdown = 0;
          break;
        case Format::Interstitial:
          fp.fillRate = 0.9;
          fp.latency = 0.8;
          fp.countdown = 0;
          break;
        case Format::Rewarded:
          fp.fillRate = 0.85;
          fp.latency = 1.2;
          fp.countdown = 5;
          break;
        case Format::Native:
          fp.fillRate = 0.9;
          fp.latency = 0.6;
          fp.countdown = 0;
          break;
      }
    }
  // Native ads come from the Audience Network only (AdMob's stand-in is its big banner).
  p.at(Network::AdMob, Format::Native).supported = false;
  // Just the flag changes; the other values remain, so setting ads.unity.native.supported to true
  // brings the pair back with the usual native numbers.
  p.at(Network::UnityAds, Format::Native).supported = false;
  // Unity videos are skippable after a few seconds, which is when their close button comes.
  p.at(Network::UnityAds, Format::Interstitial).countdown = 3;
  return p;
}

// Joins the names for error messages: "default, nofill, slow, flaky".
std::string profileList() {
  std::string out;
  for (const auto& n : shippedProfileNames()) out += (out.empty() ? "" : ", ") + n;
  return out;
}

// Always throws, which is why flag() can end on it without returning a value and callers needn't
// stop by hand.
[[noreturn]] void fail(const std::string& key, const std::string& problem) {
  throw ProfileError(fmt::format("setting {}: {}", key, problem));
}

double number(const std::string& key, const std::string& text) {
  // strtod sets errno on a range error but doesn't clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  while (end && (*end == ' ' || *end == '\t')) ++end;
  // The whole text must be one finite number. "0.5 " passes because trailing blanks were skipped,
  // while "", "0.5x", "1e999" and "nan" are refused.
  if (text.empty() || end == text.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    fail(key, fmt::format("'{}' is not a number", text));
  return v;
}

// The match is exact and in lower case: "on" is true, but "True" is an error and not quietly
// false.
bool flag(const std::string& key, const std::string& text) {
  if (text == "true" || text == "1" || text == "yes" || text == "on") return true;
  if (text == "false" || text == "0" || text == "no" || text == "off") return false;
  fail(key, fmt::format("'{}' is not true or false", text));
}

// Gives at least one part and keeps empty ones: "admob.banner.latency" becomes three parts, and
// "a..b" becomes "a", "" and "b".
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Leaves out untouched when the key is unknown, so the caller must test the result before using
// it.
bool networkByKey(const std::string& k, Network& out) {
  for (Network n : kNetworks)
    if (k == networkKey(n)) return out = n, true;
  return false;
}

// Unity's placement names are accepted as its format names.
bool formatByKey(Network n, const std::string& k, Format& out) {
  for (Format f : kFormats)
    if (k == formatKey(f)) return out = f, true;
  if (n == Network::UnityAds) {
    // ads.unity.video.latency thus sets the same value as ads.unity.interstitial.latency. For the
    // other networks "video" is an unknown format.
    if (k == "video") return out = Format::Interstitial, true;
    if (k == "rewardedVideo") return out = Format::Rewarded, true;
  }
  return false;
}

// Used just to recognise a key with a part missing. It has to agree with the field branches in
// profilesFromSettings().
constexpr const char* kFields[] = {"fill_rate", "latency", "no_fill_error", "supported", "countdown"};

bool isField(const std::string& k) {
  for (const char* f : kFields)
    if (k == f) return true;
  return false;
}

// Guards gProfiles and gConfigured, which change together.
std::mutex gMutex;
Profiles gProfiles;
bool gConfigured = false;
// Clearing gConfigured makes the next profiles() call read the settings afresh.
StaticReset gReset([] {
  std::lock_guard lock(gMutex);
  gConfigured = false;
  gProfiles = Profiles{};
});

}  // namespace

// Each name here needs its branch in shippedProfile(), which throws for the ones it doesn't know.
std::vector<std::string> shippedProfileNames() { return {"default", "nofill", "slow", "flaky"}; }

// Starts from the default profile and changes just what the named one differs in; an unknown name
// throws on the first pair.
Profiles shippedProfile(const std::string& name) {
  Profiles p = defaultProfile();
  p.name = name;
  if (name == "default") return p;
  for (Network n : kNetworks)
    for (Format f : kFormats) {
      FormatProfile& fp = p.at(n, f);
      if (name == "nofill") {
        // The delay and the error text stay as in the default profile, so a refusal takes as long
        // as a fill would.
        fp.fillRate = 0;
      } else if (name == "slow") {
        fp.fillRate = 1;
        // Always filled but late: 5 for banners and native ads, 8 for the full-screen formats.
        fp.latency = f == Format::Banner || f == Format::Native ? 5 : 8;
      } else if (name == "flaky") {
        fp.fillRate = 0.5;
        fp.latency = f == Format::Banner || f == Format::Native ? 1.0 : 2.0;
        // Half the requests fail, and they report a network error instead of an empty stock.
        fp.noFillError = networkErrorText(n);
      } else {
        throw ProfileError(
            fmt::format("setting ads.profile: unknown sandbox ad profile '{}' (known: {})", name, profileList()));
      }
    }
  return p;
}

// Takes the profile named by ads.profile, then lays the single settings over it. The first bad
// setting throws ProfileError, so a half-adjusted profile is never returned.
Profiles profilesFromSettings(const Settings& s) {
  Profiles p = shippedProfile(s.getString("ads.profile", "default"));
  if (auto d = s.get("ads.screen_density")) {
    p.screenDensity = number("ads.screen_density", *d);
    if (p.screenDensity <= 0) fail("ads.screen_density", fmt::format("{} is not above 0", *d));
  }
  for (const std::string& key : s.keysWithPrefix("ads.")) {
    // The prefix "ads." is 4 characters long, so ads.admob.banner.latency is split into admob,
    // banner and latency.
    const std::vector<std::string> parts = split(key.substr(4));
    Network n{};
    if (parts.size() == 1) continue;  // ads.profile, ads.screen_density and others' own keys
    // Two parts are an error if either looks like ours: ads.admob.foo and ads.foo.latency fail,
    // while ads.foo.bar is left to others.
    if (parts.size() == 2) {
      // ads.admob.fill_rate and the like: a part is missing.
      if (networkByKey(parts[0], n) || isField(parts[1])) fail(key, "expected ads.<network>.<format>.<field>");
      continue;
    }
    // With four or more parts, just a known network in front makes the key an error; other such
    // keys are ignored.
    if (parts.size() != 3) {
      if (networkByKey(parts[0], n)) fail(key, "expected ads.<network>.<format>.<field>");
      continue;
    }
    // A key of exactly three parts is taken as ours, so a misspelt network is reported and not
    // skipped.
    if (!networkByKey(parts[0], n))
      fail(key, fmt::format("unknown ad network '{}' (known: admob, facebook, unity)", parts[0]));
    Format f{};
    if (!formatByKey(n, parts[1], f))
      fail(key, fmt::format("unknown ad format '{}' (known: banner, interstitial, rewarded, native)", parts[1]));
    const std::string value = s.getString(key);
    FormatProfile& fp = p.at(n, f);
    const std::string& field = parts[2];
    if (field == "fill_rate") {
      fp.fillRate = number(key, value);
      // Both ends are allowed: 0 never fills and 1 always does, as the shipped profiles use them.
      if (fp.fillRate < 0 || fp.fillRate > 1) fail(key, fmt::format("fill rate {} is outside 0 to 1", value));
    } else if (field == "latency") {
      fp.latency = number(key, value);
      if (fp.latency < 0) fail(key, fmt::format("latency {} is negative", value));
    } else if (field == "countdown") {
      fp.countdown = number(key, value);
      if (fp.countdown < 0) fail(key, fmt::format("countdown {} is negative", value));
    } else if (field == "no_fill_error") {
      // Taken as it stands, without any check; an empty text is accepted too.
      fp.noFillError = value;
    } else if (field == "supported") {
      fp.supported = flag(key, value);
    } else {
      fail(key, fmt::format("unknown profile field '{}' (known: fill_rate, latency, no_fill_error, supported, "
                            "countdown)",
                            field));
    }
  }
  return p;
}

void configure(const Settings& s) {
  // Built before the lock is taken, so a bad setting throws while the profiles in force stay
  // unchanged.
  Profiles p = profilesFromSettings(s);
  std::lock_guard lock(gMutex);
  gProfiles = std::move(p);
  gConfigured = true;
}

void configure() { configure(settings()); }

const Profiles& profiles() {
  {
    // The lock ends with this block because configure() takes the same mutex, and std::mutex can't
    // be locked twice by one thread; holding it across the call would deadlock.
    std::lock_guard lock(gMutex);
    if (gConfigured) return gProfiles;
  }
  // The first use configures from the global settings, so an explicit configure() is optional, and
  // a bad setting can throw from here.
  configure();
  return gProfiles;
}

}  // namespace ql::ads
