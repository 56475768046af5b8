// AGameUtils: the app's constants (product, package, pass phrase, analytics key), store links,
// the feedback mail and the start of Flurry tracking.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine.h"
#include "sdk/state.h"

namespace quillon {

// "file://" address of a local path (absolute paths keep their one leading slash).
std::string fileUrlOf(const std::string& path);

// A scene behaviour used only through its static members.
class AGameUtils : public ql::Behaviour {
 public:
  // The game's name as players see it (shown by the ad diagnostics screen, sent with setConfig
  // and the feedback mail); like the package name, a value of this build.
  static constexpr const char* kProductName = quillon::sdk::kProductName;
  // References into quillon::sdk::state().gameUtils:
  static std::string& PRODUCT_NAME;   // product name for setConfig and the feedback mail
  static std::string& PACKAGE_NAME;   // the app's package identifier
  static std::string& EMAIL_VERSION;  // "1.0"
  static std::string& EMAIL_ID;       // recipient of the feedback mail
  static std::string& MORE_APPS_DN;   // publisher name for the store search (document "DN")
  static std::string& FLURRY_ID;      // Flurry API key (document "FlurryID")

  // The configuration pass phrase of every StringCipher use: the setting cipher_passphrase,
  // else the environment variable QUILLON_CIPHER_PASSPHRASE, else the build's default. Never
  // log or show it.
  static std::string Cipher_Passwords();

  // Android: starts Flurry with FLURRY_ID and reports the session start.
  static void initAnalytics();
  // Store page of this app: "market://details?id=" + PACKAGE_NAME.
  static void rateUsLink();
  // Store search for the publisher: "market://search?q=pub:" + MORE_APPS_DN.
  static void moreAppsLink();
  // Android: the e-mail plug-in's sendEmail(PRODUCT_NAME, PACKAGE_NAME, EMAIL_VERSION, EMAIL_ID).
  static void SendFeedbackMail();
  // Android: eventMessage as a Flurry event.
  static void LogAnalyticEvent(std::string_view eventMessage);
};

}  // namespace quillon
