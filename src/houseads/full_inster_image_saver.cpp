// The full-screen house image pre-fetch.
#include "houseads/full_inster_image_saver.h"

#include "houseads/promo_cache.h"
#include "platform/android.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"

namespace quillon {

// Fills the disk cache of full-screen pictures from one routine that walks the configured list
// with iterateicon. is_firstAvailable and is_iterationdone tell the interstitial view what it may
// pick: nothing, entry 0, or an entry from the whole list. The object survives scene changes, so
// the walk is not tied to one scene.
ql::Instance<FuLLInster_ImageSaver> FuLLInster_ImageSaver::instance;

void FuLLInster_ImageSaver::awake() {
  instance = this;
  engine().dontDestroyOnLoad(gameObject());
}

void FuLLInster_ImageSaver::onEnable() {
  const auto& list = QuillonAds::arlistfullinster;
  if (!ql::android::isAndroid() || !QuillonAds::isBackFilledEnabled || list.empty()) return;
  const std::string package = QuillonAds::GetProductName(list.front()).value_or(list.front());
  const auto path = promo::cacheFile(package, std::string(fullinster_key) + ".png");
  // Can only raise the flag; start() lowers it again and prefetch() then confirms it.
  if (path && ql::fileExists(*path)) is_firstAvailable = true;
}

void FuLLInster_ImageSaver::start() {
  is_firstAvailable = false;
  is_iterationdone = false;
  load_fullinsterimage();
}

// iterateicon is not reset here, so another call after a failed download tries the same entry
// again instead of starting over.
void FuLLInster_ImageSaver::load_fullinsterimage() {
  if (!ql::android::isAndroid() || !QuillonAds::isBackFilledEnabled || QuillonAds::arlistfullinster.empty()) return;
  startRoutine(prefetch());
}

// An entry whose name may not name a file is passed over; a download error stops the pre-fetch
// for this run (later entries are not fetched; what is on disk stays usable).
ql::Routine FuLLInster_ImageSaver::prefetch() {
  for (;;) {
    // Fetched anew on each round, because the shared list may change while a download is awaited.
    const auto& list = QuillonAds::arlistfullinster;
    if (iterateicon >= static_cast<int>(list.size())) {
      is_iterationdone = true;
      co_return;
    }
    url = list[static_cast<std::size_t>(iterateicon)];
    tempaddpackage = QuillonAds::GetProductName(url).value_or(url);
    const auto path = promo::cacheFile(tempaddpackage, std::string(fullinster_key) + ".png");
    if (path && !ql::fileExists(*path)) {
      auto request = ql::webGetFromDocument(url);
      const ql::WebResult& result = co_await ql::WaitForRequest(request);
      if (!result.ok()) {
        ql::print("Internet not connected-- couldnot find icon");
        co_return;
      }
      std::string error;
      if (!ql::writeFile(*path, result.body, &error)) ql::log::warning("full-screen image not stored: " + error);
    }
    // Looks at the disk again instead of trusting the download, so a failed write leaves the flag
    // false.
    if (iterateicon == 0 && path && ql::fileExists(*path)) is_firstAvailable = true;
    ++iterateicon;
  }
}

}  // namespace quillon
