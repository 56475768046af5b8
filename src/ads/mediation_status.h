// What the mediation stands at, read live for the diagnostics screen: per network and format
// what the network did so far, the orders and round-robin positions, and the house-ad stock.
// Everything is read through this one function, so the screen does not reach into the manager's
// or the networks' state itself.
#pragma once

#include <string>
#include <vector>

namespace quillon {

struct MediationStatus {
  struct Format {
    std::string network;  // "AdMob", "Facebook", "Unity"
    std::string format;   // "banner", "interstitial", "rewarded", "native"
    std::string sdk;      // the network's SDK: "running", "initialized", "not started", ...
    std::string state;    // "idle" (nothing asked), "loading", "loaded", "failed"
    long long requests = 0, fills = 0, failures = 0, shows = 0;
    int loading = 0;
    std::string lastError;
  };
  struct Order {
    std::string placement;  // "selection", "gameplay", ...
    std::string networks;   // "fb,admob,unityad", or "(empty)"
    std::string mode;       // "ordered" or "round robin"
  };
  bool managerRunning = false;  // the mediation manager exists (the ad layer has started)
  std::vector<Format> formats;
  std::vector<Order> orders;
  std::string roundRobin;   // the round robin's positions, in words
  int houseGifs = 0;        // GIF house ads in stock
  bool houseImage = false;  // the first full-screen house image is ready
  int promotionIcons = 0;   // cross-promotion icons the documents listed
};

MediationStatus mediationStatus();

}  // namespace quillon
