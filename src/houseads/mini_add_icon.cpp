// The cross-promotion icon.
#include "houseads/mini_add_icon.h"

#include <algorithm>

#include "houseads/promo_cache.h"
#include "platform/android.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"

namespace quillon {

namespace {
// Drives one promotion icon from the interface pass: one pass picks an address, a later one adopts
// it and starts the download. With switching on, a second icon is loaded onto the child while the
// first is shown. isNicon (next icon ready) and isTransicon (slide asked for) let the load and the
// timer finish in either order; the slide starts when both have happened. do_transition() then
// moves the icon, and rearrangethings() adopts the new app and begins the next round.
constexpr const char* kStore = "market://details?id=";
}

void MiniADdIcon_script::awake() {
  bind("OnMiniaddicon", &MiniADdIcon_script::OnMiniaddicon);
  bind("OnCrossbtn", &MiniADdIcon_script::OnCrossbtn);
  bind("OnthisObject", &MiniADdIcon_script::OnthisObject);
  bind("ManageswitchController", &MiniADdIcon_script::ManageswitchController);
  bind("switchicontransitionmanager", &MiniADdIcon_script::switchicontransitionmanager);
}

// Only Android picks from arlist, so elsewhere an empty arlist does not count as empty.
bool MiniADdIcon_script::listEmpty() { return ql::android::isAndroid() && QuillonAds::arlist.empty(); }

// An empty result means nothing to show yet; onGUI() then asks again on its next pass.
std::string MiniADdIcon_script::pickUrl() {
  if (ql::android::isAndroid()) {
    const auto& list = QuillonAds::arlist;
    if (list.empty()) return {};
    return list[static_cast<std::size_t>(ql::random().range(0, static_cast<int>(list.size())))];
  }
  return QuillonAds::getaddsurlpackage().value_or("");
}

// Reads the same coordinates that setPosition() writes: the anchored position for a UI icon, the
// local position otherwise. Mixing the two would make the slide start from the wrong place.
glm::vec3 MiniADdIcon_script::position() const {
  if (auto* rect = getComponent<ql::RectTransform>()) return {rect->anchoredPosition, transform().localPosition.z};
  return transform().localPosition;
}

void MiniADdIcon_script::setPosition(const glm::vec3& p) {
  if (auto* rect = getComponent<ql::RectTransform>()) rect->anchoredPosition = {p.x, p.y};
  else transform().localPosition = p;
}

ql::UiImage* MiniADdIcon_script::childImage() const {
  ql::GameObject* c = child.get();
  return c ? c->getComponent<ql::UiImage>() : nullptr;
}

// 1. Scene start.
void MiniADdIcon_script::start() {
  checktransition = false;
  recursivecalls = 0;
  if (transform().childCount() == 0) {
    // The slide takes its next picture from the child, so without one switching is turned off.
    switchadicon = false;
  } else {
    child = transform().child(0)->gameObject();
    startMarker = position();
    const float width = getComponent<ql::RectTransform>() ? getComponent<ql::RectTransform>()->size().x : 0.0f;
    // The slide ends at x = -width, whatever x it starts from: an icon 100 wide that starts at 0
    // travels 100 units.
    endMarker = {-width, startMarker.y, startMarker.z};
  }
  checkurl = false;
  checkshowadd = true;
  miniicon_url.clear();
  url.clear();
  tempaddpackage.clear();
  switchtempaddpackage.clear();
  // Kept hidden until GetAddPackage() has a decoded picture to put on it.
  if (ql::UiImage* img = image()) img->setEnabled(false);
  // With neither a UI image nor a mesh renderer there is nothing to draw on; onGUI() then only
  // fills the cache.
  if (!image() && !meshRenderer()) checkshowadd = false;
  if (!QuillonAds::isBackFilledEnabled || listEmpty()) gameObject().setActive(false);
}

// 2. Enable.
void MiniADdIcon_script::onEnable() {
  if (!QuillonAds::isBackFilledEnabled || listEmpty()) {
    gameObject().setActive(false);
    return;
  }
  // No address has been adopted yet, as on the first enable, so onGUI() does the picking.
  if (!checkurl) return;
  // Coming back with the next icon already loaded, slide to it; otherwise drop the address so that
  // onGUI() picks a new one.
  if (isNicon) {
    switchicontransitionmanager();
    return;
  }
  if (ql::UiImage* img = image()) img->setEnabled(false);
  checkurl = false;
  tempurl.clear();
}

// 3. Interface pass.
void MiniADdIcon_script::onGUI() {
  if (!checkurl) {
    // The address picked on an earlier pass is adopted here. Package and store link are set before
    // the routine starts, since GetAddPackage() reads url and tempaddpackage.
    if (!tempurl.empty()) {
      url = tempurl;
      tempaddpackage = GetProductName(url);
      checkurl = true;
      miniicon_url = kStore + tempaddpackage;
      if (checkshowadd && QuillonAds::isBackFilledEnabled) {
        startRoutine(GetAddPackage());
      } else if (QuillonAds::isBackFilledEnabled) {
        ql::print("this run2");
        startRoutine(Temp_atbackend_GetAddPackage());
      } else {
        ql::print("this run");
        gameObject().setActive(false);
        return;
      }
    } else {
      if (ql::android::isAndroid()) ql::print("Count-" + std::to_string(QuillonAds::arlist.size()));
      tempurl = pickUrl();
      if (!tempurl.empty() && switchadicon && QuillonAds::isBackFilledEnabled) {
        // The next icon gets a head start: its load begins after 2 seconds and the slide is asked
        // for after 4. If the load takes longer, the slide waits for it.
        startRoutine(CallManageRoutine(2));
        startRoutine(CallswitchRoutine(4));
      }
    }
  }
  if (checktransition) do_transition();
}

// 4. Package name of an address: the last segment without its extension; unchanged without a
// "/" or a ".".
std::string MiniADdIcon_script::GetProductName(const std::string& s) {
  // For example "icons/com.example.game.png" gives "com.example.game", and "v1.0/game" gives
  // "game" because its last segment has no dot.
  if (s.find('/') == std::string::npos || s.find('.') == std::string::npos) return s;
  const std::string last = s.substr(s.rfind('/') + 1);
  const std::size_t dot = last.rfind('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}

// The strings are taken by value so that they survive the wait even if the members they came from
// change. The results go through pointers into the awaiting routine, which stays suspended until
// this one ends; an empty error means success.
ql::Routine MiniADdIcon_script::fetchIcon(std::string package, std::string address, std::string* bytes,
                                          std::string* error) {
  const auto path = promo::cacheFile(package, ".png");
  // A cached file that cannot be read falls through to the download.
  if (path && ql::fileExists(*path) && ql::readFile(*path, *bytes)) co_return;
  auto request = ql::webGetFromDocument(address);
  const ql::WebResult& result = co_await ql::WaitForRequest(request);
  if (!result.ok()) {
    *error = result.error.empty() ? "download failed" : result.error;
    co_return;
  }
  *bytes = result.body;
  std::string writeError;
  // Storing is optional: a package without a cache path, or a failed write, still delivers the
  // bytes.
  if (path && !ql::writeFile(*path, *bytes, &writeError)) ql::log::warning("icon not stored: " + writeError);
}

// 5. The current icon.
ql::Routine MiniADdIcon_script::GetAddPackage() {
  std::string bytes, error;
  co_await fetchIcon(tempaddpackage, url, &bytes, &error);
  // A failed download hides the whole object, while a picture that cannot be decoded is only
  // logged below.
  if (!error.empty()) {
    ql::print("this run");
    gameObject().setActive(false);
    co_return;
  }
  ql::TexturePtr texture = ql::Texture::fromBytes(bytes, &error);
  if (!texture) {
    ql::log::warning("icon " + tempaddpackage + ": " + error);
    co_return;
  }
  // A mesh renderer takes precedence when the object has both.
  if (ql::MeshRenderer* mesh = meshRenderer()) {
    // The quad shows the picture as it is: unlit, untinted.
    mesh->mesh = quadmesh;
    mesh->material.texture = texture;
    mesh->material.color = ql::Color::white();
    mesh->material.unlit = true;
  } else if (ql::UiImage* img = image()) {
    img->setEnabled(true);
    tempaddsprite = ql::Sprite::create(texture, {0.5f, 0.5f}, kPixelsPerUnit);
    img->sprite = tempaddsprite;
    img->color = ql::Color::white();
  }
}

// 6. Cache only.
ql::Routine MiniADdIcon_script::Temp_atbackend_GetAddPackage() {
  std::string bytes, error;
  // The bytes are dropped; the point is the cache file that fetchIcon() writes.
  co_await fetchIcon(tempaddpackage, url, &bytes, &error);
  if (!error.empty()) ql::print("Internet not connected-- couldnot find icon");
}

// 7. The next app: at most 13 picks looking for another one.
void MiniADdIcon_script::ManageswitchController() {
  while (!isNicon && switchadicon) {
    switchurl = pickUrl();
    ++recursivecalls;
    const std::string package = GetProductName(switchurl);
    // The count goes up before the test, so 12 picks equal to the current app are rejected and the
    // 13th is taken whatever it is. Without that limit a list with a single app would loop
    // forever.
    if (package != tempaddpackage || recursivecalls > 12) {
      recursivecalls = 0;
      switchtempaddpackage = package;
      startRoutine(temporaryload_icon());
      return;
    }
  }
}

// 8. The next icon, onto the child.
ql::Routine MiniADdIcon_script::temporaryload_icon() {
  std::string bytes, error;
  co_await fetchIcon(switchtempaddpackage, switchurl, &bytes, &error);
  if (!error.empty()) {
    ManageswitchController();
    co_return;
  }
  ql::TexturePtr texture = ql::Texture::fromBytes(bytes);
  if (texture && image()) {
    switchtempaddsprite = ql::Sprite::create(texture, {0.5f, 0.5f}, kPixelsPerUnit);
    // The child shows the next icon during the slide only (the holder has no mask to hide it).
    if (ql::UiImage* c = childImage()) {
      c->sprite = switchtempaddsprite;
      c->color = ql::Color::white();
    }
  }
  // Must be set before the call below, which would otherwise only note the slide request again.
  isNicon = true;
  if (isTransicon) switchicontransitionmanager();
}

// 9. The slide trigger.
void MiniADdIcon_script::switchicontransitionmanager() {
  if (!switchadicon) return;
  // With the icon ready the slide starts now and the pending request is cleared; otherwise the
  // request is remembered and temporaryload_icon() comes back here when its load is done.
  if (isNicon) {
    checktransition = true;
    startTime = engine().time().realtimeSinceStartup;
    isTransicon = false;
    journeyLength = glm::distance(startMarker, endMarker);
    if (ql::UiImage* c = childImage()) c->setEnabled(true);
  } else {
    isTransicon = true;
  }
}

// 10. A frame of the slide: the icon's width at 200 units a second.
void MiniADdIcon_script::do_transition() {
  // Computed from the clock, not from a count of passes, so the number of interface passes does
  // not change the speed. At a distance of 100, 0.25 s gives 0.25 * 200 / 100 = 0.5, half way. A
  // zero distance gives 2, which ends the slide at once without dividing by zero.
  const float f = journeyLength > 0
                      ? static_cast<float>(engine().time().realtimeSinceStartup - startTime) * speed / journeyLength
                      : 2.0f;
  setPosition(glm::mix(startMarker, endMarker, std::clamp(f, 0.0f, 1.0f)));
  // The icon jumps back to its start and takes over the child's picture in the same pass, so the
  // new icon appears in place.
  if (f > 1) {
    checktransition = false;
    setPosition(startMarker);
    if (ql::UiImage* img = image())
      if (ql::UiImage* c = childImage()) {
        img->sprite = c->sprite;
        c->setEnabled(false);
      }
    rearrangethings();
  }
}

// 11. Settle on the new app.
void MiniADdIcon_script::rearrangethings() {
  // Package and store link change only now, so a tap during the slide still opens the old app.
  tempaddpackage = switchtempaddpackage;
  miniicon_url = kStore + tempaddpackage;
  // Has to be cleared before ManageswitchController(), whose loop does not run while it is true.
  isNicon = false;
  if (!QuillonAds::isBackFilledEnabled) {
    ManageswitchController();
    return;
  }
  // Counts the entries that contain the package, which sets how long the icon stays: 3 matches
  // give 2 * 3 = 6 seconds, none gives no delay.
  int listed = 0;
  if (ql::android::isAndroid()) {
    for (const std::string& entry : QuillonAds::arlist) listed += entry.find(tempaddpackage) != std::string::npos;
  } else {
    for (const NullableString& entry : QuillonAds::arrpackages)
      listed += entry && entry->find(tempaddpackage) != std::string::npos;
  }
  startRoutine(CallswitchRoutine(2.0f * static_cast<float>(listed)));
  // Loads the next icon while the timer above runs; the later of the two starts the slide.
  ManageswitchController();
}

ql::Routine MiniADdIcon_script::CallManageRoutine(float sec) {
  co_await ql::WaitForSecondsRealtime(sec);
  ManageswitchController();
}

ql::Routine MiniADdIcon_script::CallswitchRoutine(float sec) {
  co_await ql::WaitForSecondsRealtime(sec);
  switchicontransitionmanager();
}

void MiniADdIcon_script::OnMiniaddicon() { ql::openUrl(miniicon_url); }

void MiniADdIcon_script::OnCrossbtn() {
  // An icon already hidden queues no second return.
  if (!gameObject().activeSelf()) return;
  gameObject().setActive(false);
  // After 11 seconds the object is active again, and onEnable() decides between sliding to a
  // loaded icon and a fresh pick.
  invoke("OnthisObject", 11);  // delayed calls go on while their object is inactive
}

void MiniADdIcon_script::OnthisObject() { gameObject().setActive(true); }

}  // namespace quillon
