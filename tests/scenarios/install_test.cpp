// cmake --install into a temporary prefix: the programs, the content, the menu entry, the icon
// and the documents land where a desktop looks for them, nothing only the build needs goes
// along, and the installed game runs headless with the build folder hidden from it.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <fstream>

#include "build_config.h"
#include "support/files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(Install, TheInstalledGameRunsFromItsPrefixWithTheBuildFolderHidden) {
  ql::test::TempDir dir("install");
  const fs::path prefix = dir / "prefix";
  const ql::test::ProgramRun install = ql::test::runCommand("cmake --install '" + std::string(QUILLON_BINARY_DIR) +
                                                            "' --prefix '" + prefix.string() + "' 2>&1");
  ASSERT_EQ(install.exit, 0) << install.out;
  for (const char* file :
       {"bin/quillon", "bin/quillon-config", "bin/quillon-server", "bin/quillon-adsim",
        "share/quillon/streaming/UserDetails.xml", "share/quillon/bundled/global.xml",
        "share/quillon/models/mannequin.glb", "share/quillon/sounds/hit.wav", "share/quillon/animators/player.json",
        "share/quillon/effects/sparks.json", "share/applications/quillon.desktop",
        "share/icons/hicolor/256x256/apps/quillon.png", "share/doc/quillon/README.md"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  // What only the build uses stays behind.
  for (const char* file : {"share/quillon/passphrase", "share/quillon/plain", "share/quillon/CMakeFiles",
                           "share/quillon/cmake_install.cmake"})
    EXPECT_FALSE(fs::exists(prefix / file)) << file;
  // What a desktop, a software centre and man look for: the icon at each theme size (drawn at
  // that size), the AppStream description, the man pages, the licence.
  for (const int size : {48, 64, 128, 256}) {
    const fs::path icon =
        prefix / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps/quillon.png";
    int w = 0, h = 0, channels = 0;
    ASSERT_TRUE(stbi_info(icon.c_str(), &w, &h, &channels)) << icon;
    EXPECT_EQ(w, size);
    EXPECT_EQ(h, size);
  }
  for (const char* file :
       {"share/metainfo/io.github.quillon.Quillon.metainfo.xml", "share/man/man6/quillon.6.gz",
        "share/man/man1/quillon-adsim.1.gz", "share/man/man1/quillon-config.1.gz", "share/man/man1/quillon-server.1.gz",
        "share/doc/quillon/copyright", "share/doc/quillon/changelog.gz", "share/doc/quillon-tools/copyright",
        "share/quillon/icon/quillon.png"})
    EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
  if (fs::exists("/usr/bin/appstreamcli")) {
    const ql::test::ProgramRun valid =
        ql::test::runCommand("appstreamcli validate --no-net '" +
                             (prefix / "share/metainfo/io.github.quillon.Quillon.metainfo.xml").string() + "' 2>&1");
    EXPECT_EQ(valid.exit, 0) << valid.out;
  }
  const std::string desktop = ql::test::slurp((prefix / "share/applications/quillon.desktop").string());
  EXPECT_NE(desktop.find("Exec=quillon"), std::string::npos);
  EXPECT_NE(desktop.find("Icon=quillon"), std::string::npos);

  // The installed documents name the installed bundled folder, not the build's.
  const fs::path data = dir / "data";
  const ql::test::ProgramRun plain =
      ql::test::runCommand("'" + (prefix / "bin/quillon-config").string() + "' decrypt '" +
                           (prefix / "share/quillon/streaming/UserDetails.xml").string() + "' 2>&1");
  ASSERT_EQ(plain.exit, 0) << plain.out;
  EXPECT_NE(plain.out.find("file://" + (prefix / "share/quillon/bundled").string()), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find(QUILLON_BINARY_DIR), std::string::npos) << plain.out;

  // A private mount namespace lays an empty folder over the build folder for the run.
  if (ql::test::runCommand("unshare -rm true 2>&1").exit != 0) GTEST_SKIP() << "no mount namespaces (unshare -rm)";
  const std::string game = "'" + (prefix / "bin/quillon").string() + "' --headless --frames 60 --log --data-dir '" +
                           data.string() + "' " + ql::test::kConsentPresetArg;
  const ql::test::ProgramRun run = ql::test::runCommand("unshare -rm sh -c \"mount -t tmpfs none '" +
                                                        std::string(QUILLON_BINARY_DIR) + "' && " + game + "\" 2>&1");
  EXPECT_EQ(run.exit, 0) << run.out;
  EXPECT_NE(run.out.find("scene 1 loaded"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Cannot open file"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(QUILLON_BINARY_DIR), std::string::npos) << run.out;
}

}  // namespace
