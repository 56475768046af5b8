// The game: a window by default, --headless for tests, bots and benchmarks.
#include <cstdio>

#include "content/app.h"
#include "content/command_line.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
  using namespace quillon;
  namespace cli = quillon::cli;
  AppOptions options;
  try {
    options = parseArgs(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const UsageError& e) {
    std::fputs(cli::usageError("quillon", "[options]", e.what()).c_str(), stderr);
    return 2;
  }
  if (!options.infoText.empty()) {
    std::fputs(options.infoText.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  int code = 0;
  {
    App app(options);
    std::string problem;
    try {
      app.start();
    } catch (const ql::SettingsError& e) {
      problem = std::string("settings: ") + e.what();
    } catch (const ql::InputScriptError& e) {
      problem = std::string("script: ") + e.what();
    } catch (const ql::DataError& e) {
      problem = std::string("data: ") + e.what();
    } catch (const UsageError& e) {
      problem = e.what();
    }
    if (!problem.empty()) {
      std::fprintf(stderr, "quillon: %s\n", problem.c_str());
      app.reportStartError(problem);  // the log, and a message box in a window session
      return 2;
    }
    code = app.run();
  }
  // Closed once the engine and its objects are gone, so the store's journal is folded back and
  // no -wal file stays behind, after a stop signal too.
  ql::prefs().close();
  return code;
}
