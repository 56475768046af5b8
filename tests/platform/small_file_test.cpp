// Files named from outside and read whole: only a regular file up to its reader's cap is read,
// anything else (a FIFO, a device, a folder, an oversized file) is refused at once with a reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/files.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace ql {
namespace {

namespace fs = std::filesystem;

// The hostile files every capped reader meets, with the reason each must give.
struct Hostile {
  const char* name;
  const char* reason;
};
constexpr Hostile kHostile[] = {
    {"fifo", "not a regular file"},                                // would block the reader for ever
    {"zero", "not a regular file"},                                // a link to /dev/zero: endless
    {"folder", "it is a folder"},   {"big", "larger than 4 MiB"},  // one byte over the cap
    {"missing", "no such file"},
};

void makeHostileFiles(const fs::path& dir) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_directory(dir / "folder");
  std::ofstream(dir / "big", std::ios::binary) << std::string((4u << 20) + 1, '#');
}

TEST(ReadSmallFile, RefusesWhatIsNotASmallRegularFileAndReadsWhatIs) {
  const test::TempDir tmp("smallfile");
  makeHostileFiles(tmp);
  for (const Hostile& h : kHostile) {
    SCOPED_TRACE(h.name);
    std::string out = "stale";
    FileReadError why;
    EXPECT_FALSE(readSmallFile((tmp / h.name).string(), 4u << 20, out, &why));
    EXPECT_EQ(why.reason, h.reason);
    EXPECT_EQ(why.missing, std::string(h.name) == "missing");
    EXPECT_TRUE(out.empty());
  }
  std::ofstream(tmp / "fits", std::ios::binary) << std::string(4u << 20, 'x');
  fs::create_symlink(tmp / "fits", tmp / "link");
  for (const char* name : {"fits", "link"}) {
    std::string out;
    EXPECT_TRUE(readSmallFile((tmp / name).string(), 4u << 20, out)) << name;
    EXPECT_EQ(out.size(), 4u << 20) << name;
  }
  std::string out;
  FileReadError why;
  EXPECT_FALSE(readSmallFile(std::string("fits\0x", 6), 100, out, &why));
  EXPECT_EQ(why.reason, "the name holds a NUL byte");
  EXPECT_EQ(byteSizeText(1000), "1000 bytes");
  EXPECT_EQ(byteSizeText(64u << 10), "64 KiB");
}

TEST(InputScriptFile, HostileFilesAreRefusedWithTheReason) {
  const test::TempDir tmp("script");
  makeHostileFiles(tmp);
  for (const Hostile& h : kHostile) {
    const std::string path = (tmp / h.name).string();
    try {
      InputScript::load(path);
      ADD_FAILURE() << h.name << " was read";
    } catch (const InputScriptError& e) {
      EXPECT_EQ(std::string(e.what()), path + ": cannot read the input script: " + h.reason);
    }
  }
}

class GamepadMappingFile : public test::EngineTest {};

TEST_F(GamepadMappingFile, HostileFilesAreRefusedAndARealOneIsRead) {
  emptyScene();
  Gamepads pads(engine());
  ASSERT_TRUE(pads.started());
  const test::TempDir tmp("mappings");
  makeHostileFiles(tmp);
  for (const Hostile& h : kHostile) {
    std::string why;
    EXPECT_EQ(pads.addMappingsFromFile((tmp / h.name).string(), &why), -1) << h.name;
    EXPECT_EQ(why, h.reason);
  }
  std::ofstream(tmp / "gamecontrollerdb.txt")
      << "# one pad\n"
         "03000000aaaa0000bbbb000000000000,Small File Pad,a:b0,b:b1,leftx:a0,lefty:a1,platform:Linux,\n";
  EXPECT_EQ(pads.addMappingsFromFile((tmp / "gamecontrollerdb.txt").string()), 1);
}

}  // namespace
}  // namespace ql
