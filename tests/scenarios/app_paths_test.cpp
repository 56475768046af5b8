// The app's folders: a relative streaming-assets folder is taken from the working folder, so
// the panels' file: addresses name whole paths and pass the shipped-file check.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/web.h"
#include "startup/agame_utils.h"
#include "support/app_fixture.h"

using namespace quillon;

namespace fs = std::filesystem;

namespace {

class AppPaths : public ql::test::AppTest {
 protected:
  AppPaths() : AppTest("apppaths") {}
};

TEST_F(AppPaths, ARelativeStreamingFolderIsMadeAbsolute) {
  fs::create_directories(dir / "streaming");
  ASSERT_TRUE(ql::writeFile((dir / "streaming" / "shipped.png").string(), "png"));
  const fs::path relative = fs::relative(dir / "streaming", fs::current_path());
  ASSERT_TRUE(relative.is_relative());
  quillon::AppOptions o;
  o.streamingAssets = relative.string();
  launch(o);
  EXPECT_EQ(ql::paths().streamingAssets, (dir / "streaming").lexically_normal().string());
  const std::string url = fileUrlOf(ql::paths().streamingAssets + "/shipped.png");
  EXPECT_EQ(url, "file://" + (dir / "streaming" / "shipped.png").string());
  EXPECT_TRUE(ql::DocumentUrl::parse(url)) << url;
  // A relative name given to fileUrlOf is taken from the working folder too.
  EXPECT_EQ(fileUrlOf(relative.string() + "/shipped.png"), url);
}

}  // namespace
