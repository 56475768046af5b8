// A small movie for tests, made by the ffmpeg program: colour bars 64x36 at 10 frames a second
// and a 440 Hz tone, one second long.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"

namespace ql::test {

// Writes dir/name; its path, or "" with a test failure when ffmpeg could not make it.
inline std::string makeTestClip(const std::filesystem::path& dir, const std::string& name = "clip.mp4") {
  const std::string path = (dir / name).string();
  const ProgramRun run = runCommand(
      "ffmpeg -y -loglevel error -f lavfi -i testsrc=size=64x36:rate=10 -f lavfi -i sine=frequency=440 -t 1 "
      "-c:v mpeg4 -pix_fmt yuv420p -c:a aac " +
      path + " 2>&1");
  EXPECT_EQ(run.exit, 0) << run.out;
  return run.exit == 0 ? path : "";
}

}  // namespace ql::test
