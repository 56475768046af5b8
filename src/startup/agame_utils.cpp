// AGameUtils: constants, the pass-phrase lookup, store links, feedback mail and Flurry start.
#include "startup/agame_utils.h"

#include <cstdlib>
#include <filesystem>

#include "build_config.h"
#include "platform/analytics.h"
#include "platform/android.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"

namespace quillon {

std::string& AGameUtils::PRODUCT_NAME = quillon::sdk::stateStorage().gameUtils.PRODUCT_NAME;
std::string& AGameUtils::PACKAGE_NAME = quillon::sdk::stateStorage().gameUtils.PACKAGE_NAME;
std::string& AGameUtils::EMAIL_VERSION = quillon::sdk::stateStorage().gameUtils.EMAIL_VERSION;
std::string& AGameUtils::EMAIL_ID = quillon::sdk::stateStorage().gameUtils.EMAIL_ID;
std::string& AGameUtils::MORE_APPS_DN = quillon::sdk::stateStorage().gameUtils.MORE_APPS_DN;
std::string& AGameUtils::FLURRY_ID = quillon::sdk::stateStorage().gameUtils.FLURRY_ID;

std::string AGameUtils::Cipher_Passwords() {
  if (auto fromSettings = ql::settings().get("cipher_passphrase"); fromSettings && !fromSettings->empty())
    return *fromSettings;
  if (const char* fromEnv = std::getenv("QUILLON_CIPHER_PASSPHRASE"); fromEnv && *fromEnv) return fromEnv;
  return QUILLON_CIPHER_PASSPHRASE_DEFAULT;
}

void AGameUtils::initAnalytics() {
  if (!ql::android::isAndroid()) return;
  ql::analytics::flurryInit(FLURRY_ID);
  ql::analytics::flurryStartSession();
}

void AGameUtils::rateUsLink() { ql::openUrl("market://details?id=" + PACKAGE_NAME); }

void AGameUtils::moreAppsLink() { ql::openUrl("market://search?q=pub:" + MORE_APPS_DN); }

void AGameUtils::SendFeedbackMail() {
  if (!ql::android::isAndroid()) return;
  ql::android::EmailPlugin::instance().sendEmail(PRODUCT_NAME, PACKAGE_NAME, EMAIL_VERSION, EMAIL_ID);
}

void AGameUtils::LogAnalyticEvent(std::string_view eventMessage) {
  if (!ql::android::isAndroid()) return;
  ql::analytics::flurryEvent(eventMessage);
}

std::string fileUrlOf(const std::string& path) {
  // "file:///" + path as the engine builds it, except that an absolute POSIX path already
  // brings its own slash; doubling it would name a different path on some hosts. A relative
  // path is taken from the working folder ("file:///" + it would name a path under the root).
  if (!path.empty() && path.front() == '/') return "file://" + path;
  std::error_code ec;
  const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
  if (!ec && !absolute.empty() && absolute.front() == '/') return "file://" + absolute;
  return "file:///" + path;
}

}  // namespace quillon
