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

#include "platform/web_server.h"

namespace {

// Reads the options, configures a static file server and then parks the main thread until a stop
// signal arrives. Signals are blocked and the delays and request sink are set before the server
// starts; the main thread then sleeps in sigwait and finally stops the server. Exit codes are 0
// after a signal or help, 1 when the server cannot start and 2 for a bad command line.
constexpr int kDefaultPort = 8080;

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: quillon-server [--root DIR] [--port N] [--delay-ms PATH=MS]...\n"
               "  --root DIR          folder to serve (default: the current folder)\n"
               "  --port N            port on 127.0.0.1, 0 for any free port (default %d)\n"
               "  --delay-ms PATH=MS  hold the answer for PATH (e.g. /global.xml) for MS milliseconds\n",
               kDefaultPort);
}

// True only if the whole text is one number that fits an int: "80x" stops early, and "+80", " 80"
// and "" fail as well. out may already be changed on failure ("80x" leaves 80), and negatives
// pass, so callers check the range.
bool parseInt(const std::string& text, int& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
}

struct Delay {
  std::string path;
  int ms = 0;
};

}  // namespace

int main(int argc, char** argv) {
  std::string root = ".";
  int port = kDefaultPort;
  std::vector<Delay> delays;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i onto the value, or ends the process with 2 if none follows.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quillon-server: %s needs a value\n", name);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    } else if (arg == "--root") {
      root = value("--root");
    } else if (arg == "--port") {
      const std::string text = value("--port");
      if (!parseInt(text, port) || port < 0 || port > 65535) {
        std::fprintf(stderr, "quillon-server: bad port \"%s\" (0 to 65535)\n", text.c_str());
        return 2;
      }
    } else if (arg == "--delay-ms") {
      const std::string text = value("--delay-ms");
      // Splitting at the last '=' lets the path contain one: "/a=b=2000" gives "/a=b" and 2000.
      const auto eq = text.rfind('=');
      Delay d;
      if (eq == std::string::npos || eq == 0 || !parseInt(text.substr(eq + 1), d.ms) || d.ms < 0) {
        std::fprintf(stderr, "quillon-server: bad --delay-ms \"%s\" (expected PATH=MS, e.g. /a.xml=2000)\n",
                     text.c_str());
        return 2;
      }
      d.path = text.substr(0, eq);
      // "a.xml=500" is stored as "/a.xml".
      if (d.path[0] != '/') d.path = "/" + d.path;
      delays.push_back(d);
    } else {
      std::fprintf(stderr, "quillon-server: unknown argument \"%s\"\n", arg.c_str());
      usage(stderr);
      return 2;
    }
  }

  // Signals are taken by sigwait below, so every thread is created with them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // By default, writing to a connection the client has closed would kill the process; ignored, the
  // write just fails.
  signal(SIGPIPE, SIG_IGN);

  ql::StaticFileServer server(root);
  for (const Delay& d : delays) server.setDelay(d.path, d.ms);
  std::mutex outMutex;
  // The mutex keeps lines from different threads whole, and the flush makes each appear at once
  // even when stdout is a pipe or file.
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
    // Requests may be logged as soon as start succeeds, so this line takes the same lock.
    std::lock_guard lock(outMutex);
    // Prints the server's own port, since with --port 0 the requested number says nothing.
    std::fprintf(stdout, "quillon-server: serving %s on http://127.0.0.1:%d\n", root.c_str(), server.port());
    std::fflush(stdout);
  }
  int signalNumber = 0;
  sigwait(&stopSignals, &signalNumber);
  // The sink refers to outMutex, which is destroyed before server because it is declared later, so
  // the stop comes before main returns.
  server.stop();
  return 0;
}
