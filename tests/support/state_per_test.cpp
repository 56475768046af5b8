// Linked into every test program of the game's folders (not the platform's): each test owns the
// ad and configuration state as a running App does. A StateOwner is made before the test's
// fixture and destroyed after it, and the ad layer's gameplay service is installed in it, so
// every test starts from the state's first values and nothing of it outlives the test. A suite
// whose name ends in "NoStateOwner" runs without one: it tests what happens then.
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "ads/gameplay_ads.h"
#include "sdk/ad_service.h"
#include "sdk/state.h"

using namespace quillon;

namespace {

class StatePerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override {
    if (std::string_view(test.test_suite_name()).ends_with("NoStateOwner")) return;
    owner_.emplace();
    quillon::sdk::setAdService(&quillon::ads::gameplayAds());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { owner_.reset(); }

 private:
  std::optional<quillon::sdk::StateOwner> owner_;
};

const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new StatePerTest);
  return true;
}();

}  // namespace
