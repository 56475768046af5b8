// Placeholder of NativeAdTest: the shared state and its reset.
#include "houseads/native_ad_test.h"

ql::Instance<NativeAdTest> NativeAdTest::native_ins;
bool NativeAdTest::native_Start = false;
bool NativeAdTest::NativeLoaded = false;
bool NativeAdTest::nativeShowing = false;
bool NativeAdTest::IsPanelShowing = false;

namespace {
const ql::StaticReset kReset([] {
  NativeAdTest::native_Start = false;
  NativeAdTest::NativeLoaded = false;
  NativeAdTest::nativeShowing = false;
  NativeAdTest::IsPanelShowing = false;
});
}  // namespace
