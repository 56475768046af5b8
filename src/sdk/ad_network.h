// The order list of the ad networks: one ADNetwork record per placement and position.
#pragma once

#include <string>
#include <vector>

// One entry of a placement's network order.
class ADNetwork {
 public:
  ADNetwork(int setmp_id, std::string setadnetworkname, int setorder)
      : mp_id(setmp_id), network_adname(std::move(setadnetworkname)), netowrk_adorder(setorder) {}

  int mp_id = 0;               // placement number (0 selection ... 8 splash)
  std::string network_adname;  // as written in the order string, untrimmed, possibly empty
  int netowrk_adorder = 0;     // position in the placement's order, 0 first
};

class IDNetwork {
 public:
  IDNetwork() = default;
  void add_adnetwork(int setmp_id, const std::string& setname, int setorder) {
    adnetwork.emplace_back(setmp_id, setname, setorder);
  }

  std::vector<ADNetwork> adnetwork;
};

class NativeInsterAdOrder {
 public:
  NativeInsterAdOrder() = default;
  void addata(int setmp_id, const std::string& setname, int setorder) {
    idnetowrk.add_adnetwork(setmp_id, setname, setorder);
  }

  IDNetwork idnetowrk;
};

// Placement numbers of the order list.
namespace AdPlacement {
inline constexpr int kSelection = 0;
inline constexpr int kGameplay = 1;
inline constexpr int kExit = 2;
inline constexpr int kBanner = 3;
inline constexpr int kRewardedVideo = 4;
inline constexpr int kNativeLoading = 5;
inline constexpr int kNativeSplash = 6;
inline constexpr int kNativePanel = 7;
inline constexpr int kSplash = 8;
inline constexpr int kCount = 9;
}  // namespace AdPlacement
