// The "AdLoading" overlay: its template, showing it at a placement and hiding it again.
#include "ads/ad_load_warning.h"

ql::Instance<AdLoadWarning> AdLoadWarning::_instance;

AdLoadWarning& AdLoadWarning::Instance() { return _instance.checked(); }
void AdLoadWarning::CallAdWarning(AdType _type) { LoadType = _type; }
void AdLoadWarning::LoadIT() {}
void AdLoadWarning::awake() {}
void AdLoadWarning::update() {}
const ql::Template& adLoadingTemplate() {
  static const ql::Template t{"AdLoading", [](ql::GameObject&) {}};
  return t;
}
