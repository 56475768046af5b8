// The ad placement objects: MainMenuPrefab, LevelPlayerPrefab and GameplayPrefab set up the ads
// of their screen when it starts and bring the banner back when a house full-screen ad closes.
// Each acts only while the device reports a network connection.
#pragma once

#include "platform/engine.h"

namespace quillon {

// What the three share: the crossbtn subscription from scene start until disabled.
class AdPlacementObject : public ql::Behaviour {
 public:
  void onDisable() override;
  // Handler of the mediation manager's crossbtn event.
  void OnCrossBtn_loadBanner();

 protected:
  static bool online();
  void subscribeCrossbtn();
  virtual void loadBanner() = 0;

 private:
  bool subscribed_ = false;
};

class MainMenuPrefab : public AdPlacementObject {
 public:
  static bool& mainmenufirst;  // the main menu has not been entered yet in this run
  bool deleteit = true;
  void awake() override;
  void start() override;
  void adaggain() { deleteit = true; }

 protected:
  void loadBanner() override;
};

class LevelPlayerPrefab : public AdPlacementObject {
 public:
  void start() override;

 protected:
  void loadBanner() override;
};

class GameplayPrefab : public AdPlacementObject {
 public:
  void start() override;

 protected:
  void loadBanner() override;
};

}  // namespace quillon
