// Running a built program from a test and capturing what it prints and how it ends.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "build_config.h"

namespace ql::test {

// The setting that passes the first-run consent screen as a stored acceptance would: whole-app
// runs on a fresh data folder start the start-up scene from their first frame, as before the
// screen asked. Every helper that starts the game for a test or a benchmark gives it; a test of
// the consent screen itself leaves it out.
inline constexpr const char* kConsentPreset = "consent.preset=accepted";
inline constexpr const char* kConsentPresetArg = "--set consent.preset=accepted";

struct ProgramRun {
  bool started = false;  // the program (or shell) could be started at all
  bool exited = false;   // it ended by exiting, not by a signal
  int exit = -1;         // its exit code; 128 + the signal when killed; 127 when it could not run
  std::string out, err;  // runCommand: out holds what the command printed on both streams
};

// A program of this build: $QUILLON_BUILD/src/app/<name>, or this build's own folder.
inline std::string programPath(const std::string& name) {
  const char* build = std::getenv("QUILLON_BUILD");
  return std::string(build && *build ? build : QUILLON_BINARY_DIR) + "/src/app/" + name;
}

// Runs program with args and exactly the environment env ("NAME=value"), input on its standard
// input; its standard output and error go through files in scratchDir (.stdin, .stdout,
// .stderr there are overwritten).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& scratchDir,
                      const std::string& input = "");

// Runs a shell command line (popen); out is what it wrote to standard output (add " 2>&1" to
// the command for both streams).
ProgramRun runCommand(const std::string& command);

}  // namespace ql::test
