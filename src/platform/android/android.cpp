// The Android side on the desktop: profile, package list, e-mail compose and the dialog plug-in.
#include "platform/android.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"

namespace ql::android {
namespace {

// Answers the game's Android calls from settings, mail URLs and one stored dialog. The profile and
// package list are read from the settings again on each call. Mail passes from sendEmail through
// composeEmail and mailtoUrl to openUrl, whose result comes back to the caller. For dialogs,
// showDialog stores the dialog and calls the presenter, and answerDialog clears it, opens its
// address if the first button was pressed and tells the handlers. This dialog state has no lock
// and belongs to the main thread.
struct DialogState_ {
  DialogPresenter presenter;
  std::optional<TwoButtonDialog> current;
  std::map<int, DialogHandler> handlers;
  int nextId = 1;
};

DialogState_& dialogs() {
  static DialogState_ s;
  return s;
}

const StaticReset kReset([] { reset(); });

// Returns a view into the caller's text, which must outlive it. Text of nothing but white space
// gives an empty view.
std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The comparison is exact, so "Desktop" is warned about and taken as android.
Profile profile() {
  const std::string value = settings().getString("platform", "android");
  if (value == "desktop") return Profile::Desktop;
  if (value != "android") {
    // Said once per distinct value, not on every call.
    static std::string warned;
    if (warned != value) {
      warned = value;
      log::warning(fmt::format("setting platform = \"{}\" is neither android nor desktop; using android", value));
    }
  }
  return Profile::Android;
}

// Empty items are skipped and duplicates kept: " a.b , ,c," gives "a.b" and "c".
std::vector<std::string> installedPackages() {
  std::vector<std::string> out;
  const std::string list = settings().getString("android.installed_packages", "");
  std::string_view rest = list;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    // With no comma left, find gives npos and substr takes the whole remainder, so the last name
    // needs no closing comma.
    const std::string_view item = trim(rest.substr(0, comma));
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return out;
}

// Needs the whole name in the same case. The application's own package counts only if the setting
// lists it.
bool isAppInstalled(std::string_view name) {
  if (name.empty()) return false;
  const auto packages = installedPackages();
  return std::find(packages.begin(), packages.end(), name) != packages.end();
}

namespace {
// Passing 0 as keep means no extra character. The test on keep itself stops a zero byte in the
// text from matching that 0 and staying unescaped.
std::string encodeExcept(std::string_view text, char keep) {
  std::string out;
  for (const char ch : text) {
    // As a signed char, a byte above 127 would be negative and print wrongly; unsigned, the two
    // UTF-8 bytes of "é" become "%C3%A9".
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~' || (keep && ch == keep);
    if (unreserved) out += ch;
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}
}  // namespace

std::string percentEncode(std::string_view text) { return encodeExcept(text, 0); }

std::string mailtoUrl(std::string_view to, std::string_view subject, std::string_view body) {
  // '@' may stay literal in the address; anything that could end it ('?', '&', ...) is escaped.
  return fmt::format("mailto:{}?subject={}&body={}", encodeExcept(to, '@'), percentEncode(subject),
                     percentEncode(body));
}

bool composeEmail(std::string_view to, std::string_view subject, std::string_view body) {
  return openUrl(mailtoUrl(to, subject, body));
}

EmailPlugin& EmailPlugin::instance() {
  static EmailPlugin plugin;
  return plugin;
}

bool EmailPlugin::sendEmail(std::string_view productName, std::string_view packageName, std::string_view version,
                            std::string_view emailId) {
  const std::string subject = fmt::format("{} feedback", productName);
  const std::string body = fmt::format("Package: {}\nVersion: {}\n\n", packageName, version);
  return composeEmail(emailId, subject, body);
}

// ---------------------------------------------------------------------------------------------
// Dialog plug-in (main thread only, as the game's callers are)

void setDialogPresenter(DialogPresenter presenter) { dialogs().presenter = std::move(presenter); }

// Ids rise from 1 and aren't reused, even after reset(), so an old id can't remove a newer
// handler. An empty handler gets an id but is skipped when answers go out.
int addDialogHandler(DialogHandler handler) {
  const int id = dialogs().nextId++;
  dialogs().handlers[id] = std::move(handler);
  return id;
}

void removeDialogHandler(int id) { dialogs().handlers.erase(id); }

void showDialog(const TwoButtonDialog& dialog) {
  // Stored before drawing, so the presenter already finds it through currentDialog. Without a
  // presenter the dialog still counts as open and can be answered. A dialog replaced here reports
  // nothing to the handlers.
  dialogs().current = dialog;
  if (dialogs().presenter) dialogs().presenter(dialog);
}

std::optional<TwoButtonDialog> currentDialog() { return dialogs().current; }

void answerDialog(bool firstButton) {
  if (!dialogs().current) return;
  const TwoButtonDialog dialog = *dialogs().current;
  // Cleared before anything is called, so a handler can show a follow-up dialog without losing it,
  // and a second press finds nothing to answer.
  dialogs().current.reset();
  if (firstButton && !dialog.url.empty()) openUrl(dialog.url);
  // A copy: a handler may register or remove handlers while being told.
  const auto handlers = dialogs().handlers;
  // Handlers run in order of registration and stay registered for later dialogs. One removed by an
  // earlier handler in this round is still told.
  for (const auto& [id, handler] : handlers)
    if (handler) handler(firstButton ? DialogState::OK : DialogState::Cancel);
}

// An open dialog is dropped without telling its handlers.
void reset() {
  dialogs().current.reset();
  dialogs().handlers.clear();
}

}  // namespace ql::android
