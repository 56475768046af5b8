// The ad diagnostics screen: its buttons, the store pages it opens, the loading movie, the
// screen builder and the key that opens it.
#include "ads/ads_start.h"

#include <array>
#include <string>
#include <utility>

#include "ads/ad_guard.h"
#include "ads/ads_main_manager_controller.h"
#include "ads/ads_manager_main_menu.h"
#include "ads/mediation_status.h"
#include "platform/analytics.h"
#include "platform/android.h"
#include "platform/input.h"
#include "platform/movie.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "startup/agame_utils.h"
#include "startup/quillon_ads.h"
#include "startup/utils_zeb_sdk.h"

namespace quillon {

namespace {
// Turns button presses on one overlay panel into calls on the mediation manager or lookups of
// configuration values, and redraws a text table of mediation counters while the panel is open.
// openAdsStartScreen builds the panel and adds the AdsStart component, whose awake binds each
// operation under a name. The buttons call those names on the root object, so the strings in both
// places must match. Ad requests go through askManager, which looks for a live manager first and
// then makes the call inside the ad guard.
constexpr const char* kStoreBase = "https://play.google.com/store/apps/";
constexpr int kScreenSortOrder = 950;
// Looked up in the streaming assets folder by showmovie, so it has to ship there under exactly
// this name.
constexpr const char* kMovieFile = "loading.mp4";

class AdsStartKey : public ql::Behaviour {
 public:
  void update() override {
    // Pressing the key while the screen is open does no harm, since openAdsStartScreen then hands
    // back the existing one.
    if (ql::Input::getKeyDown(ql::KeyCode::F8)) openAdsStartScreen(engine());
  }
};
}  // namespace

std::string storeAppPage(const std::string& packageName) {
  return std::string(kStoreBase) + "details?id=" + ql::android::percentEncode(packageName);
}

std::string storeDeveloperPage(const std::string& developer) {
  // Developer names can hold spaces or an ampersand; encoding keeps these from breaking the query
  // string.
  return std::string(kStoreBase) + "developer?id=" + ql::android::percentEncode(developer);
}

void AdsStart::awake() {
  bind("printpackages", &AdsStart::printpackages);
  bind("get_bundleindetifier", &AdsStart::get_bundleindetifier);
  bind("get_domainname", &AdsStart::get_domainname);
  bind("get_siteurl", &AdsStart::get_siteurl);
  bind("showmovie", &AdsStart::showmovie);
  bind("levelload", &AdsStart::levelload);
  bind("showbanner", &AdsStart::showbanner);
  bind("hidebanner", &AdsStart::hidebanner);
  bind("show_interestial", &AdsStart::show_interestial);
  bind("get_gpend", &AdsStart::get_gpend);
  bind("get_exit", &AdsStart::get_exit);
  bind("get_rewardvideo", &AdsStart::get_rewardvideo);
  bind("close", &AdsStart::close);
}

void AdsStart::start() {
  // The Facebook event waits for its SDK to report itself initialised; the Flurry event goes out
  // without such a test.
  if (ql::analytics::facebookIsInitialized()) ql::analytics::facebookEvent("Level-1", 1.0);
  ql::analytics::flurryEvent("Level Fail");
  // The screen also opens before the ad layer exists (--adsstart): then there is no banner to
  // hide, and that is no error.
  if (AdsManagerMainMenu::instance) adGuard([] { AdsManagerMainMenu::instance->hidebanner(); });
  show(AGameUtils::PRODUCT_NAME);
}

void AdsStart::update() {
  // Real time keeps the view live while game time is frozen. The next due time counts from now,
  // not from the missed one, so a slow frame causes no burst of catch-up refreshes: due at 10.25
  // but reached at 10.30, the next falls at 10.55.
  const double now = engine().time().realtimeSinceStartup;
  if (now < nextRefresh_) return;
  nextRefresh_ = now + 0.25;
  refreshLiveView();
}

// Builds each column as a single string, header first, then appends one line per format to all
// six. That equal line count is what keeps the rows level across separate text objects.
void AdsStart::refreshLiveView() {
  const MediationStatus st = mediationStatus();
  std::array<std::string, kLiveColumns> col = {"network, format", "SDK",   "state",
                                               "fills / asked",   "shows", "last error"};
  for (const MediationStatus::Format& f : st.formats) {
    col[0] += "\n" + f.network + " " + f.format;
    col[1] += "\n" + f.sdk;
    // The count is added only when more than one load is in flight: a loading value of 3 puts
    // "(3)" after the state, while 1 shows the state alone.
    col[2] += "\n" + (f.loading > 1 ? f.state + " (" + std::to_string(f.loading) + ")" : f.state);
    col[3] += "\n" + std::to_string(f.fills) + " / " + std::to_string(f.requests);
    col[4] += "\n" + std::to_string(f.shows);
    // Long network texts are cut so the table keeps its shape.
    const std::string error = f.failures > 0 && f.lastError.empty() ? "(no text)" : f.lastError;
    // A failure that came without a message shows as "(no text)", so it can't be mistaken for no
    // failure. A text of 50 characters becomes 33 plus three dots; one of 34 is shown whole.
    col[5] += "\n" + (error.size() > 34 ? error.substr(0, 33) + "..." : error);
  }
  for (std::size_t i = 0; i < kLiveColumns; ++i)
    if (ql::Text* t = liveColumns[i].get()) t->text = col[i];
  std::string orders = "orders";
  for (const MediationStatus::Order& o : st.orders)
    orders += "\n" + o.placement + ": " + o.networks + "  (" + o.mode + ")";
  if (ql::Text* t = liveOrders.get()) t->text = orders;
  std::string state = "round robin: " + st.roundRobin + "\nhouse ads in stock: " + std::to_string(st.houseGifs) +
                      " GIF, " + (st.houseImage ? "full-screen image ready" : "no full-screen image") + "; " +
                      std::to_string(st.promotionIcons) + " promotion icons listed";
  if (!st.managerRunning) state += "\nthe mediation manager has not started (it starts with the start-up scene)";
  if (ql::Text* t = liveState.get()) t->text = state;
}

void AdsStart::show(const std::string& text) {
  // Without a text object the message is dropped silently, so callers need no check of their own.
  if (ql::Text* t = maintext.get()) t->text = text;
}

// Shows a promotion package and opens its store page. The list is tried only when the first source
// gives nothing, and its emptiness is tested before an index is drawn; that index must stay below
// the list's size.
void AdsStart::printpackages() {
  NullableString package = QuillonAds::getaddsurlpackage();
  // The ten packages are kept as they stand only off Android; there the documents fill the
  // filtered icon list instead, so a package comes from it.
  if (!package && !QuillonAds::arlist.empty())
    package = QuillonAds::arlist[static_cast<std::size_t>(
        ql::random().range(0, static_cast<int>(QuillonAds::arlist.size())))];
  const std::string text = package.value_or("");
  // Logged before the null test, so a missing package leaves a bare "print" in the log.
  UtilsZebSdk::Log("print" + text);
  if (!package) {  // no promotion list yet: no store page to open
    show("No promotion package: the configuration documents have not been read yet");
    return;
  }
  show(text);
  const std::string name = GetProductName(text);
  // The name is empty when the text ends in a slash; the text is still shown then, but no page
  // opens.
  if (!name.empty()) ql::openUrl(storeAppPage(name));
}

// Reduces a path to its file name without the extension: "icons/com.a.b.png" gives "com.a.b". A
// text lacking either a slash or a dot comes back whole, which keeps a plain package name such as
// "com.a.b" from losing its last part.
std::string AdsStart::GetProductName(const std::string& getstringname) {
  if (getstringname.find('/') == std::string::npos || getstringname.find('.') == std::string::npos)
    return getstringname;
  const std::string lastpart = getstringname.substr(getstringname.rfind('/') + 1);
  const std::size_t dot = lastpart.rfind('.');
  // Used for the log line only. For "com.a.b.png" it is 8, the position just after the last dot,
  // and 0 when there is no dot.
  const std::size_t afterDot = dot == std::string::npos ? 0 : dot + 1;
  UtilsZebSdk::Log("lastpart-" + std::to_string(afterDot) + "getstringlenth" + std::to_string(lastpart.size()));
  // A last segment without an extension is already the name.
  return dot == std::string::npos ? lastpart : lastpart.substr(0, dot);
}

void AdsStart::get_bundleindetifier() { show(AGameUtils::PACKAGE_NAME); }

void AdsStart::get_domainname() {
  show(AGameUtils::MORE_APPS_DN);
  ql::openUrl(storeDeveloperPage(AGameUtils::MORE_APPS_DN));
}

void AdsStart::get_siteurl() { show(QuillonAds::UR); }

void AdsStart::showmovie() {
  // Full screen on black; a tap (or Escape) ends it.
  ql::playFullScreenMovie(engine(), ql::streamingAssetsPath() + "/" + kMovieFile);
}

// The message is set before the call and says only that the manager was asked. Whether an ad was
// filled or shown has to be read from the live view.
void AdsStart::askManager(const std::string& what, void (AdsMainManagerController::*call)()) {
  if (!AdsMainManagerController::instance) {
    show(what + ": the ad layer is not running yet");
    return;
  }
  show(what + ": asked the mediation");
  // The instance is looked up inside the guarded lambda, so trouble in the lookup falls under the
  // guard just as trouble in the call does.
  adGuard([call] { (AdsMainManagerController::instance.checked().*call)(); });
}

void AdsStart::showbanner() { askManager("Banner", &AdsMainManagerController::Load_Banner_Ad); }
// Takes the route through the manager, unlike start, which calls the AdMob adapter's hidebanner
// directly.
void AdsStart::hidebanner() { askManager("Hide banners", &AdsMainManagerController::hide_Banner); }
void AdsStart::show_interestial() {
  askManager("Selection interstitial", &AdsMainManagerController::Load_Instertitial_Selection_Ad);
}
void AdsStart::get_gpend() {
  askManager("Gameplay-end interstitial", &AdsMainManagerController::Load_Instertitial_GP_Ad);
}
void AdsStart::get_exit() { askManager("Exit interstitial", &AdsMainManagerController::Load_Instertitial); }
void AdsStart::get_rewardvideo() { askManager("Rewarded video", &AdsMainManagerController::loadReward_VideoAd); }

void AdsStart::levelload() {
  // Scenes go by build index. With scenes 0 to 2 and scene 2 active, index 3 does not exist, so a
  // warning is logged and the scene stays.
  const int next = engine().activeSceneIndex() + 1;
  if (engine().hasScene(next)) engine().loadScene(next);
  else ql::log::warning("no scene " + std::to_string(next) + " in the build");
}

void AdsStart::close() { ql::destroy(gameObject()); }

AdsStart& openAdsStartScreen(ql::Engine& engine) {
  if (AdsStart* open = engine.findObjectOfType<AdsStart>()) return *open;
  ql::GameObject& root = engine.createObject(kAdsStartObjectName);
  engine.dontDestroyOnLoad(root);
  root.addComponent<ql::Canvas>().sortOrder = kScreenSortOrder;
  AdsStart& screen = root.addComponent<AdsStart>();
  ql::GameObject& panel = ql::ui::createPanel(root, "AdsStartPanel", ql::Color(0.08f, 0.08f, 0.12f, 0.96f));
  ql::ui::createText(panel, "AdsStartTitle", "Ad diagnostics", 30, {0.5f, 1.0f}, {0, -40}, {800, 50});
  ql::GameObject& text = ql::ui::createText(panel, "AdsStartText", "", 24, {0.5f, 1.0f}, {0, -100}, {1100, 60});
  screen.maintext = text.getComponent<ql::Text>();

  // Buttons call the screen's operations by name, as the scene's buttons are wired: two
  // columns on the left, the live mediation view on the right.
  const std::pair<const char*, const char*> kButtons[] = {
      {"printpackages", "Promotion package"},
      {"get_bundleindetifier", "Bundle identifier"},
      {"get_domainname", "Developer page"},
      {"get_siteurl", "Global document"},
      {"showmovie", "Movie"},
      {"levelload", "Next scene"},
      {"showbanner", "Show banner"},
      {"hidebanner", "Hide banner"},
      {"show_interestial", "Interstitial"},
      {"get_gpend", "Gameplay end"},
      {"get_exit", "Exit"},
      {"get_rewardvideo", "Rewarded video"},
      {"close", "Close"},
  };
  const int columns = 2;
  int i = 0;
  for (const auto& [operation, label] : kButtons) {
    // Fills the grid row by row. Button 5 lands in column 1, row 2, at x = -505 + 245 = -260 and y
    // = -170 - 124 = -294.
    const float x = -505.0f + 245.0f * static_cast<float>(i % columns);
    const float y = -170.0f - 62.0f * static_cast<float>(i / columns);
    ql::GameObject& b =
        ql::ui::createButton(panel, std::string("AdsStart_") + operation, label, {0.5f, 1.0f}, {x, y}, {230, 52});
    b.getComponent<ql::Button>()->onClick.addCall(ql::Ref<ql::GameObject>(root), operation);
    ++i;
  }

  // The live view: a table of the networks' formats (a text per column, one line per row), the
  // orders and the round robin's state below it.
  const float left = -140.0f, top = -140.0f, line = 19.0f;
  // The widths add up to 790, the width of the two blocks below, and 395 is half of it; change
  // them together.
  const std::array<float, AdsStart::kLiveColumns> widths = {190, 95, 95, 100, 60, 250};
  float x = left;
  for (std::size_t c = 0; c < AdsStart::kLiveColumns; ++c) {
    // Positions are box centres, hence the half width and the 6 lines. The box is 12 lines high,
    // room for the header and 11 formats.
    ql::GameObject& t = ql::ui::createText(panel, "AdsStartLive" + std::to_string(c), "", 15, {0.5f, 1.0f},
                                           {x + widths[c] / 2, top - 6 * line}, {widths[c], 12 * line},
                                           ql::TextAnchor::UpperLeft, ql::Color(0.85f, 0.9f, 1.0f, 1.0f));
    screen.liveColumns[c] = t.getComponent<ql::Text>();
    x += widths[c];
  }
  // Its centre at -452 and height of 152 put its top at -376, 8 below the table's bottom edge at
  // -368.
  ql::GameObject& orders =
      ql::ui::createText(panel, "AdsStartLiveOrders", "", 15, {0.5f, 1.0f},
                         {left + 395, top - 12 * line - 4 * line - 8}, {790, 8 * line}, ql::TextAnchor::UpperLeft);
  screen.liveOrders = orders.getComponent<ql::Text>();
  ql::GameObject& state = ql::ui::createText(panel, "AdsStartLiveState", "", 15, {0.5f, 1.0f},
                                             {left + 395, top - 20 * line - 2 * line - 16}, {790, 4 * line},
                                             ql::TextAnchor::UpperLeft, ql::Color(1.0f, 0.92f, 0.6f, 1.0f));
  screen.liveState = state.getComponent<ql::Text>();
  // Comes after the last text is assigned, because the refresh skips texts that are not set yet;
  // it also fills the view before the first update.
  screen.refreshLiveView();
  return screen;
}

// The key listener has an object of its own, so closing the screen does not take the key away.
void installAdsStartKey(ql::Engine& engine) {
  ql::GameObject& o = engine.createObject("AdsStartKey");
  engine.dontDestroyOnLoad(o);
  o.addComponent<AdsStartKey>();
}

}  // namespace quillon
