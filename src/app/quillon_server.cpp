// quillon-server: serves a folder of documents and promotion pictures on 127.0.0.1 until interrupted.
#include <pthread.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "content/command_line.h"
#include "platform/web_server.h"

namespace {

// Turns the command line into a folder, a port and a list of delays, then runs a static file
// server on the loopback address until a stop signal arrives. The option callbacks note the first
// refused value in a shared string, which main looks at once parsing and the information flags are
// done. The stop signals are blocked before the server starts, because main collects them with
// sigwait. One mutex keeps the serving line and the request lines apart on standard output.
constexpr int kDefaultPort = 8080;

// The whole text must be one number: "80x" and "" are refused, but "-5" passes, so callers check
// the range. A refused text can still change out: "80x" leaves 80 there.
bool parseInt(const std::string& text, int& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

struct Delay {
  std::string path;
  int ms = 0;
};

quillon::cli::ManInfo manInfo() {
  quillon::cli::ManInfo m;
  m.section = 1;
  m.summary = "serve configuration documents and promotion files on 127.0.0.1";
  m.description =
      "Serves the files of a folder over HTTP on the loopback address until SIGINT, SIGTERM or SIGHUP, and prints "
      "one line per request (GET /path STATUS). Port 0 picks a free port; the serving line names it.";
  m.sections = {{"Exit status", "0 after a stop signal, 1 when the port cannot be opened, 2 for a bad command line."}};
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  namespace cli = quillon::cli;
  const char* kUsage = "[--root DIR] [--port N] [--delay-ms PATH=MS]...";
  std::string root = ".";
  int port = kDefaultPort;
  std::vector<Delay> delays;
  cli::Program program("quillon-server", kUsage, manInfo());
  std::string problem;  // the first value refused
  program.app.add_option("--root", root, "folder to serve (default: the current folder)")->type_name("DIR");
  program.app
      .add_option_function<std::string>(
          "--port",
          [&](const std::string& text) {
            // A refused number such as 70000 may already be in port; problem is then set, and main
            // exits before using it.
            if (!parseInt(text, port) || port < 0 || port > 65535)
              if (problem.empty()) problem = "bad port \"" + text + "\" (0 to 65535)";
          },
          "port on 127.0.0.1, 0 for any free port (default " + std::to_string(kDefaultPort) + ")")
      ->type_name("N");
  program.app
      .add_option_function<std::string>(
          "--delay-ms",
          [&](const std::string& text) {
            // Splitting at the last '=' lets the path hold one itself: "/a=b=500" gives "/a=b" and
            // 500. Refusing eq == 0 keeps the path non-empty for the d.path[0] test below.
            const auto eq = text.rfind('=');
            Delay d;
            if (eq == std::string::npos || eq == 0 || !parseInt(text.substr(eq + 1), d.ms) || d.ms < 0) {
              if (problem.empty()) problem = "bad --delay-ms \"" + text + "\" (expected PATH=MS, e.g. /a.xml=2000)";
              return;
            }
            d.path = text.substr(0, eq);
            if (d.path[0] != '/') d.path = "/" + d.path;
            delays.push_back(d);
          },
          "hold the answer for PATH (e.g. /global.xml) for MS milliseconds (repeatable)")
      ->type_name("PATH=MS")
      ->trigger_on_parse();
  if (const auto error = cli::parse(program, argc, argv)) {
    std::fputs(cli::usageError(program.name, kUsage, *error).c_str(), stderr);
    return 2;
  }
  if (const auto code = cli::answerInfoFlags(program)) return *code;
  if (!problem.empty()) {
    std::fprintf(stderr, "quillon-server: %s\n", problem.c_str());
    return 2;
  }

  // Signals are taken by sigwait below, so every thread is created with them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed would otherwise raise SIGPIPE and end the
  // process; ignored, the write fails with an error instead.
  signal(SIGPIPE, SIG_IGN);

  ql::StaticFileServer server(root);
  for (const Delay& d : delays) server.setDelay(d.path, d.ms);
  std::mutex outMutex;
  server.setRequestSink([&outMutex](const std::string& line) {
    std::lock_guard lock(outMutex);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
  });
  std::string error;
  if (!server.start(port, &error)) {
    std::fprintf(stderr, "quillon-server: %s\n", error.c_str());
    return 1;
  }
  {
    std::lock_guard lock(outMutex);
    // With --port 0 the variable port stays 0, so the number printed is the one the started server
    // reports.
    std::fprintf(stdout, "quillon-server: serving %s on http://127.0.0.1:%d\n", root.c_str(), server.port());
    std::fflush(stdout);
  }
  int signalNumber = 0;
  // A stop signal that came during start-up is still pending, so this returns at once instead of
  // losing it.
  sigwait(&stopSignals, &signalNumber);
  server.stop();
  return 0;
}
