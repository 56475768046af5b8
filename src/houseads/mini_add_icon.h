// MiniADdIcon_script: a small on-screen icon promoting one of the maker's other apps. It shows a
// random entry's icon (downloaded once into the persistent cache, read from there afterwards),
// opens that app's store page on a tap and, when it has a child, slides sideways to another
// random app every few seconds.
#pragma once

#include <string>

#include <glm/glm.hpp>

#include "platform/engine.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace quillon {

class MiniADdIcon_script : public ql::Behaviour {
 public:
  static constexpr float kPixelsPerUnit = 128;

  // ---- scene fields
  bool switchadicon = false;  // rotate icons (forced off without a child)
  // An icon drawn in the world by a mesh renderer (instead of a UI image) shows on this quad.
  ql::MeshPtr quadmesh;

  // ---- runtime state
  std::string tempurl, url, tempaddpackage, miniicon_url;
  bool checkurl = false;
  bool checkshowadd = true;
  ql::Sprite tempaddsprite;
  std::string switchurl, switchtempaddpackage;
  ql::Sprite switchtempaddsprite;
  ql::Ref<ql::GameObject> child;
  bool isNicon = false, isTransicon = false, checktransition = false;
  glm::vec3 startMarker{0.0f}, endMarker{0.0f};
  double startTime = 0;
  float journeyLength = 0;
  float speed = 200;
  int recursivecalls = 0;

  void awake() override;
  void start() override;
  void onEnable() override;
  void onGUI() override;

  void OnMiniaddicon();
  void OnCrossbtn();
  void OnthisObject();
  static std::string GetProductName(const std::string& s);
  void ManageswitchController();
  void switchicontransitionmanager();

 private:
  static bool listEmpty();
  static std::string pickUrl();
  ql::Routine GetAddPackage();
  ql::Routine Temp_atbackend_GetAddPackage();
  ql::Routine temporaryload_icon();
  ql::Routine CallManageRoutine(float sec);
  ql::Routine CallswitchRoutine(float sec);
  // The icon bytes: the cache file when present, else the download (stored as it came); false
  // with the error text on a failed download.
  ql::Routine fetchIcon(std::string package, std::string address, std::string* bytes, std::string* error);
  void do_transition();
  void rearrangethings();
  void setPosition(const glm::vec3& p);
  glm::vec3 position() const;
  ql::UiImage* image() const { return getComponent<ql::UiImage>(); }
  ql::MeshRenderer* meshRenderer() const { return getComponent<ql::MeshRenderer>(); }
  ql::UiImage* childImage() const;
};

}  // namespace quillon
