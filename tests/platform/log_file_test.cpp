// The log file: lines appended across runs and rotated into PATH.1 once the file is full.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> linesOf(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogFile, FullFileStepsAsideSoTwoFilesOfTheCapRemain) {
  const ql::test::TempDir tmp("logfile");
  const fs::path log = tmp.path() / "quillon.log";
  constexpr std::size_t kCap = 1000;
  const auto line = [](int i) { return ql::LogLine{0, ql::LogLevel::Info, "line " + std::to_string(1000 + i)}; };
  {
    ql::FileSink first(log.string(), kCap);
    for (int i = 0; i < 30; ++i) first.write(line(i));
  }
  {
    // A later run goes on from the size already there.
    ql::FileSink second(log.string(), kCap);
    for (int i = 30; i < 200; ++i) second.write(line(i));
  }
  EXPECT_LE(fs::file_size(log), kCap);
  EXPECT_LE(fs::file_size(tmp.path() / "quillon.log.1"), kCap);
  EXPECT_GT(fs::file_size(tmp.path() / "quillon.log.1"), kCap - 30);
  EXPECT_FALSE(fs::exists(tmp.path() / "quillon.log.2"));
  // The newest lines are kept, in order, across the two files.
  std::vector<std::string> kept = linesOf(tmp.path() / "quillon.log.1");
  for (const std::string& l : linesOf(log)) kept.push_back(l);
  // At least a full file's worth of lines.
  ASSERT_GE(kept.size(), kCap / (ql::formatLogLine(line(0)).size() + 1));
  for (std::size_t k = 0; k < kept.size(); ++k)
    EXPECT_EQ(kept[k], ql::formatLogLine(line(static_cast<int>(200 - kept.size() + k))));
}

}  // namespace
