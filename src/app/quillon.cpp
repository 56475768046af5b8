// The game: a window by default, --headless for tests, bots and benchmarks.
#include <cstdio>

#include "content/app.h"
#include "content/command_line.h"
#include "platform/data.h"
#include "platform/input.h"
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
  App app(options);
  try {
    app.start();
  } catch (const ql::SettingsError& e) {
    std::fprintf(stderr, "quillon: settings: %s\n", e.what());
    return 2;
  } catch (const ql::InputScriptError& e) {
    std::fprintf(stderr, "quillon: script: %s\n", e.what());
    return 2;
  } catch (const ql::DataError& e) {
    std::fprintf(stderr, "quillon: data: %s\n", e.what());
    return 2;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "quillon: %s\n", e.what());
    return 2;
  }
  return app.run();
}
