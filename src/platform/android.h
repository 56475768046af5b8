// The Android side on this desktop: platform profile, the app's package name, the installed
// packages (from the settings), the e-mail compose plug-in and the two-button dialog plug-in.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::android {

// ---------------------------------------------------------------------------------------------
// Platform profile, from the setting "platform": "android" (default; the game's Android code
// paths run on this desktop layer) or "desktop" (the paths meant for other platforms). Any
// other value is taken as android, with a warning.

enum class Profile { Android, Desktop };
Profile profile();
inline bool isAndroid() { return profile() == Profile::Android; }

// The application's own package identifier.
constexpr const char* kPackageName = "com.quillon.game";
inline std::string packageName() { return kPackageName; }

// ---------------------------------------------------------------------------------------------
// Package manager: the packages "installed" on this device are the setting
// "android.installed_packages", a comma-separated list (white space around names ignored).

std::vector<std::string> installedPackages();
bool isAppInstalled(std::string_view packageName);

// ---------------------------------------------------------------------------------------------
// E-mail compose

// "a b&c" -> "a%20b%26c": every byte outside the URI unreserved set is escaped.
std::string percentEncode(std::string_view text);
// mailto:TO?subject=...&body=... with the address and both fields percent-encoded.
std::string mailtoUrl(std::string_view to, std::string_view subject, std::string_view body);
// Opens the mail composer with a prepared message; false when the address was refused.
bool composeEmail(std::string_view to, std::string_view subject, std::string_view body);

// The feedback-mail plug-in the game reaches by class name: its shared instance and sendEmail.
class EmailPlugin {
 public:
  static EmailPlugin& instance();
  // Composes a feedback mail to emailId about the product: subject "<product> feedback", body
  // naming the package and version. false when the composer refused it.
  bool sendEmail(std::string_view productName, std::string_view packageName, std::string_view version,
                 std::string_view emailId);
};

// ---------------------------------------------------------------------------------------------
// The two-button dialog plug-in. This layer keeps the dialog and its completion handlers; the
// UI layer draws it through a presenter and reports the pressed button with answerDialog.

enum class DialogState { OK, Cancel };

struct TwoButtonDialog {
  std::string title;
  std::string message;
  std::string yesButton = "Ok";
  std::string noButton = "Cancel";
  std::string url;  // opened when the first button is pressed
};

using DialogPresenter = std::function<void(const TwoButtonDialog&)>;
// The UI layer installs how a dialog is drawn (an empty function removes it).
void setDialogPresenter(DialogPresenter presenter);

// Completion handlers: every handler registered when a button is pressed gets the answer.
using DialogHandler = std::function<void(DialogState)>;
int addDialogHandler(DialogHandler handler);  // returns an id for removeDialogHandler
void removeDialogHandler(int id);

// Shows the dialog at once (replacing one already open).
void showDialog(const TwoButtonDialog& dialog);
// The dialog on screen, if any.
std::optional<TwoButtonDialog> currentDialog();
// A button was pressed: the first opens the dialog's address and then reports OK; the second
// reports Cancel. Nothing happens when no dialog is open.
void answerDialog(bool firstButton);

// Returns the plug-ins to their first state (no dialog, no handlers; the presenter is wiring
// and stays). Registered with the static-state reset registry.
void reset();

}  // namespace ql::android
