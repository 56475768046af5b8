// Tests of the static file server and the quillon-server program: types, confinement, holds, log.
#include "platform/web_server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "build_config.h"
#include "support/temp_dir.h"

// posix_spawn takes the child's environment as an argument; passing this array gives the started
// server the same variables as the test.
extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct RawAnswer {
  // Stays 0 when the connection or the send fails, or when the answer does not begin with a status
  // line, so a test can tell silence from a refusal.
  int status = 0;
  std::string text;  // the whole answer
};

// Sends the request target exactly as given (no client-side clean-up of "..").
RawAnswer rawGet(int port, const std::string& target) {
  RawAnswer a;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return a;
  }
  // "Connection: close" makes the server end the connection after its answer, and that end is what
  // stops the recv loop below; a connection kept alive would leave it waiting.
  const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (send(fd, request.data(), request.size(), 0) < 0) {
    close(fd);
    return a;
  }
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, 0)) > 0) a.text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  // The prefix is 9 characters long, so for "HTTP/1.1 404 Not Found" atoi starts at "404" and
  // stops at the space, giving 404.
  if (a.text.rfind("HTTP/1.1 ", 0) == 0) a.status = std::atoi(a.text.c_str() + 9);
  return a;
}

class StaticServerTest : public ::testing::Test {
 protected:
  // The files are laid out before the server starts, as start() fails when its root folder is
  // absent.
  void SetUp() override {
    root_ = dir_ + "/www";
    fs::create_directories(root_ + "/sub");
    // Lies beside www, not in it, so an answer that contains SECRET proves that a request got out
    // of the root.
    write(dir_ + "/secret.txt", "SECRET");
    // Each file holds its own name, which lets a test derive the expected body from the path.
    for (const char* name : {"a.xml", "b.png", "c.jpg", "d.gif", "e.txt", "f.bin", "G.PNG"})
      write(root_ + "/" + name, name);
    write(root_ + "/sub/inner.txt", "inner");
    // Two links inside the root that lead out of it: one to the file itself, one to the parent
    // folder, reached as /up/secret.txt.
    fs::create_symlink(dir_ + "/secret.txt", root_ + "/link.txt");
    fs::create_directory_symlink(dir_, root_ + "/up");
    server_ = std::make_unique<ql::StaticFileServer>(root_);
    std::string error;
    // Port 0 lets the system pick a free port, so runs side by side do not collide; port() tells
    // which one it became.
    ASSERT_TRUE(server_->start(0, &error)) << error;
    ASSERT_GT(server_->port(), 0);
  }
  // Google Test runs this even after a failed assertion in SetUp; server_ is set before the first
  // of those assertions.
  void TearDown() override { server_->stop(); }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Declaration order counts: dir_ is built from tmp_, and server_, declared last, is destroyed
  // while the folder object still exists.
  ql::test::TempDir tmp_{"server"};
  std::string dir_ = tmp_.string(), root_;
  std::unique_ptr<ql::StaticFileServer> server_;
};

TEST_F(StaticServerTest, ServesFilesWithTheirContentTypes) {
  httplib::Client client("127.0.0.1", server_->port());
  struct Case {
    const char* path;
    const char* type;
  };
  // G.PNG shows that the case of the extension does not matter.
  const Case cases[] = {
      {"/a.xml", "application/xml"},
      {"/b.png", "image/png"},
      {"/c.jpg", "image/jpeg"},
      {"/d.gif", "image/gif"},
      {"/e.txt", "text/plain; charset=utf-8"},
      {"/f.bin", "application/octet-stream"},
      {"/G.PNG", "image/png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client.Get(c.path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type);
    EXPECT_EQ(res->body, std::string(c.path + 1));
  }
  auto inner = client.Get("/sub/inner.txt");
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->body, "inner");
  auto missing = client.Get("/nothing.xml");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // A folder that exists is answered like a missing file: no listing and no redirect.
  auto folder = client.Get("/sub/");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->status, 404);
}

TEST_F(StaticServerTest, NothingOutsideTheRootIsServed) {
  // The ways out tried here are plain "..", percent-encoded dots in either case, encoded slashes,
  // a doubled slash that could pass for an absolute path, and the two links.
  const char* targets[] = {
      "/../secret.txt",   "/%2e%2e/secret.txt", "/sub/../../secret.txt", "/sub/%2E%2E/%2E%2E/secret.txt",
      "//etc/passwd",     "/link.txt",          "/up/secret.txt",        "/sub/..%2F..%2Fsecret.txt",
      "/./../secret.txt",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const RawAnswer a = rawGet(server_->port(), target);
    // Without this check a dropped connection, with status 0 and no text, would pass the three
    // checks below.
    EXPECT_NE(a.status, 0) << "no answer";
    EXPECT_NE(a.status, 200);
    EXPECT_EQ(a.text.find("SECRET"), std::string::npos);
    // Account entries in /etc/passwd start with a name and a colon, so "root:" gives that file
    // away.
    EXPECT_EQ(a.text.find("root:"), std::string::npos);
  }
  // The loop accepts any refusal; these three must be 403 and not 404.
  EXPECT_EQ(rawGet(server_->port(), "/../secret.txt").status, 403);
  EXPECT_EQ(rawGet(server_->port(), "//etc/passwd").status, 403);
  EXPECT_EQ(rawGet(server_->port(), "/link.txt").status, 403);
}

TEST_F(StaticServerTest, EachRequestIsLogged) {
  std::vector<std::string> sunk;
  std::mutex m;
  // The sink can run on a server thread, hence the mutex. It refers to locals of this test, so no
  // request may follow once the body has ended.
  server_->setRequestSink([&](const std::string& line) {
    std::lock_guard lock(m);
    sunk.push_back(line);
  });
  httplib::Client client("127.0.0.1", server_->port());
  client.Get("/a.xml");
  // Recorded before the answer went out: a client holding its answer finds the request counted.
  EXPECT_EQ(server_->requestLog(), std::vector<std::string>{"GET /a.xml 200"});
  client.Get("/none");
  const std::vector<std::string> expected = {"GET /a.xml 200", "GET /none 404"};
  EXPECT_EQ(server_->requestLog(), expected);
  std::lock_guard lock(m);
  EXPECT_EQ(sunk, expected);
  EXPECT_EQ(server_->requestCount("/a.xml"), 1);
  EXPECT_EQ(server_->requestCount("/b.png"), 0);
}

TEST_F(StaticServerTest, HeldAnswerWaitsForRelease) {
  server_->hold("/a.xml");
  std::atomic<bool> answered{false};
  // A plain int is enough: the client thread writes it and this thread reads it only after join().
  int status = 0;
  std::thread client([&] {
    httplib::Client c("127.0.0.1", server_->port());
    // Far longer than the hold lasts, so that a slow machine does not make the client give up and
    // report -1.
    c.set_read_timeout(30, 0);
    auto res = c.Get("/a.xml");
    status = res ? res->status : -1;
    answered = true;
  });
  // Other paths are not held meanwhile.
  EXPECT_EQ(rawGet(server_->port(), "/e.txt").status, 200);
  // Gives an answer that was wrongly let through the time to arrive before the check.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(answered.load());
  server_->release("/a.xml");
  client.join();
  EXPECT_EQ(status, 200);
}

TEST_F(StaticServerTest, DelayHoldsTheAnswerAtLeastThatLong) {
  server_->setDelay("/a.xml", 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rawGet(server_->port(), "/a.xml").status, 200);
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST_F(StaticServerTest, StopReleasesHeldAnswersAndTheServerRestarts) {
  server_->hold("/a.xml");
  std::thread client([&] { rawGet(server_->port(), "/a.xml"); });
  // Lets the request reach the server, so that stop() meets an answer that is really waiting.
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  server_->stop();
  client.join();
  // A generous bound: the point is that stop() ends the wait instead of hanging on it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_FALSE(server_->running());
  // Makes sure the last GET cannot be held, whether or not the hold outlived stop().
  server_->release("/a.xml");
  ASSERT_TRUE(server_->start(0));
  EXPECT_EQ(rawGet(server_->port(), "/a.xml").status, 200);
}

TEST_F(StaticServerTest, CannedAnswersReplaceFiles) {
  // The file a.xml exists, so the 503 shows that a canned answer goes first; clearing it brings
  // the file back.
  server_->setResponse("/a.xml", 503, "busy");
  const RawAnswer a = rawGet(server_->port(), "/a.xml");
  EXPECT_EQ(a.status, 503);
  EXPECT_NE(a.text.find("busy"), std::string::npos);
  server_->clearResponse("/a.xml");
  EXPECT_EQ(rawGet(server_->port(), "/a.xml").status, 200);
}

TEST_F(StaticServerTest, StartFailsClearly) {
  std::string error;
  ql::StaticFileServer samePort(root_);
  // The fixture's server already listens on this port; the message has to name the port, and below
  // the folder, that caused the failure.
  EXPECT_FALSE(samePort.start(server_->port(), &error));
  EXPECT_NE(error.find(std::to_string(server_->port())), std::string::npos) << error;
  ql::StaticFileServer noFolder(dir_ + "/absent");
  EXPECT_FALSE(noFolder.start(0, &error));
  EXPECT_NE(error.find("absent"), std::string::npos) << error;
}

// The program: started on a free port, it announces its address, serves, logs and stops on SIGTERM.
// A connection to the server that sends nothing more than `sent`.
int idleConnection(int port, const std::string& sent) {
  // The descriptor belongs to the caller, who must close it; -1 means that no connection was made.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // Without MSG_NOSIGNAL, sending on a connection the server has already closed would raise
  // SIGPIPE and end the test process.
  if (!sent.empty()) (void)send(fd, sent.data(), sent.size(), MSG_NOSIGNAL);
  return fd;
}

// Idle and half-open connections neither hold up a request nor stay open past the read
// time-out; more of them than the server takes at once wait in the port's queue and only delay,
// never block, a request.
TEST_F(StaticServerTest, IdleConnectionsNeitherDelayARequestNorStayOpen) {
  for (const int idle : {16, 32}) {
    SCOPED_TRACE(idle);
    std::vector<int> fds;
    for (int i = 0; i < idle; ++i) {
      // Even turns send nothing and odd ones stop in the middle of a header: of 16 connections,
      // eight are silent and eight half-open.
      fds.push_back(idleConnection(server_->port(), i % 2 ? "GET /a.xml HTTP/1.1\r\nHost: 127" : ""));
      ASSERT_GE(fds.back(), 0);
    }
    // Answered at once: not after the read time-out (2 s) that would free a worker held by an
    // idle connection, as it was when a handful of them took every worker.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(rawGet(server_->port(), "/a.xml").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
    // Each idle connection is closed by the server (after at most an error answer) once it has
    // sent nothing for a while.
    for (int fd : fds) {
      std::string answer;
      for (;;) {
        pollfd p{fd, POLLIN, 0};
        // poll() returns 0 when 30 s pass with neither data nor a close, which fails the test
        // instead of hanging it.
        ASSERT_EQ(poll(&p, 1, 30000), 1) << "still open";
        char buf[512];
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        // 0 is an orderly close and a negative value a reset; both count as closed.
        if (n <= 0) break;
        answer.append(buf, static_cast<std::size_t>(n));
      }
      // Matches any 4xx status line; a connection closed without a word is just as good.
      EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0) << answer;
      close(fd);
    }
  }
  std::vector<int> flood;
  // Failed connections are tolerated here and stored as -1, which is why the closing loop checks
  // each descriptor.
  for (int i = 0; i < 100; ++i) flood.push_back(idleConnection(server_->port(), ""));
  std::thread request([&] { EXPECT_EQ(rawGet(server_->port(), "/a.xml").status, 200); });
  request.join();
  for (int fd : flood)
    if (fd >= 0) close(fd);
}

TEST_F(StaticServerTest, ProgramServesAFolder) {
  const std::string program = std::string(QUILLON_BINARY_DIR) + "/src/app/quillon-server";
  if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the write end of the pipe; it has no use for the read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {program, "--root", root_, "--port", "0", "--delay-ms", "/e.txt=200"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change until the program is
  // started. The list must end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // While this process keeps the write end open, fgets would never see the end of the stream if
  // the program died early.
  close(out[1]);
  std::FILE* stream = fdopen(out[0], "r");
  char line[1024] = {};
  // Waits for the announcement, the only place where the port chosen for "--port 0" can be learnt.
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  const std::string first = line;
  const std::string prefix = "quillon-server: serving " + root_ + " on http://127.0.0.1:";
  ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
  const int port = std::atoi(first.c_str() + prefix.size());
  ASSERT_GT(port, 0);

  const auto start = std::chrono::steady_clock::now();
  const RawAnswer a = rawGet(port, "/e.txt");
  EXPECT_EQ(a.status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
  EXPECT_EQ(rawGet(port, "/../secret.txt").status, 403);
  // Output to a pipe is normally buffered in blocks, so this returns only if the program flushes
  // its log line while it keeps running.
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  EXPECT_STREQ(line, "GET /e.txt 200\n");
  ASSERT_NE(std::fgets(line, sizeof line, stream), nullptr);
  // The path is logged as it was sent, with its ".." unresolved.
  EXPECT_STREQ(line, "GET /../secret.txt 403\n");

  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  std::fclose(stream);
  // WIFEXITED is false for a process killed by a signal, so the program has to catch SIGTERM and
  // return 0 by itself.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
