// Tests of the Android side: profile, installed packages, e-mail compose and the dialog plug-in.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/android.h"
#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"

namespace an = ql::android;

namespace {

// Catches the addresses that would be opened, so that tests can check them without starting a
// browser or a mail program.
class AndroidTest : public ::testing::Test {
 protected:
  AndroidTest() {
    ql::resetAllStatics();
    ql::settings().clear();
    ql::setUrlOpener([this](const std::string& url) { opened_.push_back(url); });
  }
  ~AndroidTest() override {
    ql::settings().clear();
    ql::resetAllStatics();
    // A test's presenter captures a local list by reference, so it must not outlive that test.
    an::setDialogPresenter({});
    // The recorder above points into this fixture; nothing may launch a real opener either.
    ql::setUrlOpener([](const std::string&) {});
  }
  std::vector<std::string> opened_;
  ql::ScopedCapture log_;
};

TEST_F(AndroidTest, ProfileFromTheSetting) {
  // Android is the profile when nothing is set. An unknown name such as "ios" falls back to it too
  // and is named in the log.
  EXPECT_TRUE(an::isAndroid());
  ql::settings().set("platform", "desktop");
  EXPECT_EQ(an::profile(), an::Profile::Desktop);
  ql::settings().set("platform", "ios");
  EXPECT_TRUE(an::isAndroid());
  EXPECT_TRUE(log_->containsSubstring("\"ios\""));
}

TEST_F(AndroidTest, InstalledPackagesAreTheCommaSeparatedSetting) {
  EXPECT_TRUE(an::installedPackages().empty());
  EXPECT_FALSE(an::isAppInstalled("com.zeb.racer"));
  // Spaces around names are trimmed and the empty entry between the two commas is dropped, which
  // leaves three packages.
  ql::settings().set("android.installed_packages", " com.zeb.racer, com.zeb.sniper ,,com.other.app ");
  EXPECT_EQ(an::installedPackages(), (std::vector<std::string>{"com.zeb.racer", "com.zeb.sniper", "com.other.app"}));
  EXPECT_TRUE(an::isAppInstalled("com.zeb.sniper"));
  EXPECT_FALSE(an::isAppInstalled("com.zeb"));  // whole names only
  EXPECT_FALSE(an::isAppInstalled("com.zeb.racer2"));
  EXPECT_FALSE(an::isAppInstalled(""));
}

TEST_F(AndroidTest, MailtoEncodesEveryField) {
  // A space becomes %20, a colon %3A and a line break %0A, while the @ of the recipient stays
  // readable.
  EXPECT_EQ(an::mailtoUrl("dev@zeb.example", "Quillon feedback", "Package: com.q\nVersion: 1.0"),
            "mailto:dev@zeb.example?subject=Quillon%20feedback&body=Package%3A%20com.q%0AVersion%3A%201.0");
  // A recipient from a document cannot add headers of its own.
  EXPECT_EQ(an::mailtoUrl("a@b.example?cc=x@y.example", "s&t", "é"),
            "mailto:a@b.example%3Fcc%3Dx@y.example?subject=s%26t&body=%C3%A9");
}

TEST_F(AndroidTest, FeedbackPluginComposesAMail) {
  // The body ends in two encoded line breaks, so the player's own text starts below the package
  // and version.
  ASSERT_TRUE(an::EmailPlugin::instance().sendEmail("Quillon", "com.quillon.game", "1.0", "care@zeb.example"));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(
      opened_[0],
      "mailto:care@zeb.example?subject=Quillon%20feedback&body=Package%3A%20com.quillon.game%0AVersion%3A%201.0%0A%0A");
}

TEST_F(AndroidTest, DialogAnswersReachEveryHandlerAndOkOpensTheAddress) {
  std::vector<an::TwoButtonDialog> presented;
  an::setDialogPresenter([&](const an::TwoButtonDialog& d) { presented.push_back(d); });
  std::vector<std::string> answers;
  // The id is kept so that this handler can be removed later; the second one stays registered to
  // the end.
  const int first = an::addDialogHandler(
      [&](an::DialogState s) { answers.push_back(s == an::DialogState::OK ? "1:OK" : "1:Cancel"); });
  an::addDialogHandler([&](an::DialogState s) { answers.push_back(s == an::DialogState::OK ? "2:OK" : "2:Cancel"); });

  an::answerDialog(true);  // nothing open: nothing happens
  EXPECT_TRUE(answers.empty());

  an::showDialog({"Try our new game", "Zeb Racer", "Ok", "Cancel", "market://details?id=com.zeb.racer"});
  ASSERT_EQ(presented.size(), 1u);
  EXPECT_EQ(presented[0].message, "Zeb Racer");
  ASSERT_TRUE(an::currentDialog());
  an::answerDialog(true);
  EXPECT_EQ(answers, (std::vector<std::string>{"1:OK", "2:OK"}));
  // One address for two handlers: the dialog opens it once itself, not once for each answer
  // delivered.
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], ql::storeWebAddress("market://details?id=com.zeb.racer"));
  // Answering closes the dialog, so a second answer would find nothing open.
  EXPECT_FALSE(an::currentDialog());

  an::removeDialogHandler(first);
  an::showDialog({"t", "m", "Ok", "Cancel", "https://example.com/"});
  an::answerDialog(false);
  EXPECT_EQ(answers.back(), "2:Cancel");
  // Two answers from OK and one from Cancel: the removed handler heard nothing of the second
  // dialog.
  EXPECT_EQ(answers.size(), 3u);
  EXPECT_EQ(opened_.size(), 1u) << "Cancel opens nothing";
}

}  // namespace
