// Test fixture for the sandbox networks and their adapters: a fresh engine with a scene, the ad
// settings cleared, a chosen profile, the SDK debug log on, the ad manager object with chosen
// adapters, and helpers to run until answered.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ads/ads_main_manager_controller.h"
#include "ads/ads_utils.h"
#include "platform/ads.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"
#include "support/engine_fixture.h"

using namespace quillon;

namespace ql::test {

class SandboxTest : public EngineTest {
 protected:
  SandboxTest() {
    clearAdSettings();
    Screen::setSize(1280, 720);
    emptyScene();
    ZebAdSdk::UtilsZebSdk::isDebugOn = true;
    QuillonAds::AdmobFill = true;
    useProfile("default");
  }
  ~SandboxTest() override {
    engine_.reset();  // the engine first, so no frame runs against the cleared settings
    clearAdSettings();
    Screen::setSize(1280, 720);
  }

  static void clearAdSettings() {
    for (const std::string& k : settings().keysWithPrefix("ads.")) settings().erase(k);
  }

  // Chooses a profile and overrides ("admob.interstitial.fill_rate", "0") and installs them.
  void useProfile(const std::string& name, std::initializer_list<std::pair<std::string, std::string>> overrides = {}) {
    clearAdSettings();
    settings().set("ads.profile", name);
    for (const auto& [k, v] : overrides) settings().set("ads." + k, v);
    ads::configure();
  }

  // Runs the engine for seconds of run time; every event raised meanwhile has been handled.
  void run(double seconds) {
    engine().runFor(seconds);
    ads::waitForEvents();
    engine().runFrames(2);
  }

  // The ad manager object with the mediation manager (unless withManager is false), the banner
  // positions and the adapters As, after the frame that starts them.
  template <class... As>
  GameObject& adManagerObject(bool withManager = true) {
    GameObject& o = engine().activeScene()->createObject("AdManager");
    if (withManager) o.addComponent<AdsMainManagerController>();
    o.addComponent<AdsUtils>();
    (o.addComponent<As>(), ...);
    engine().runFrame();
    return o;
  }
  template <class A>
  A& startAdapter(bool withManager = true) {
    return *adManagerObject<A>(withManager).template getComponent<A>();
  }

  // From now on rewards counts the mediation manager's reward events ("videocomplete").
  void countRewards() {
    AdsMainManagerController::videocomplete.clear();
    AdsMainManagerController::videocomplete.subscribe([this](Object*, const AdEventArgs&) { ++rewards; });
  }
  int rewards = 0;

  std::vector<ads::RequestRecord> requestsOf(ads::Network n, ads::Format f) const {
    std::vector<ads::RequestRecord> out;
    for (const auto& r : ads::requests())
      if (r.network == n && r.format == f) out.push_back(r);
    return out;
  }
  std::vector<std::string> unitsRequested(ads::Network n, ads::Format f) const {
    std::vector<std::string> out;
    for (const auto& r : requestsOf(n, f)) out.push_back(r.unitId);
    return out;
  }
  int visibleCreatives(ads::Network n, ads::Format f) const {
    int count = 0;
    for (const auto& c : ads::creatives())
      if (c.network == n && c.format == f && c.visible) ++count;
    return count;
  }
  // The label of the topmost full-screen creative, or "".
  std::string fullScreenLabel() const {
    GameObject* o = ads::fullScreenCreative();
    if (!o) return "";
    for (Text* t : o->getComponentsInChildren<Text>())
      if (t->gameObject().name() == ads::kCreativeLabel) return t->text;
    return "";
  }
};

}  // namespace ql::test
