// Tests of files and web: GETs against a loopback server and file://, errors, images, URL opening.
#include "platform/web.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stb_image_write.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/ui.h"
#include "platform/web_server.h"
#include "support/picture_bomb.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Drains the main-thread queue until the request completes; the wait is for real transfers.
bool finish(const std::shared_ptr<ql::WebRequest>& r, std::chrono::seconds limit = 20s) {
  // Requests complete inside drain(), on this thread, so merely sleeping until the deadline would
  // never finish one. The steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!r->isDone() && std::chrono::steady_clock::now() < deadline) {
    ql::mainThreadQueue().drain();
    if (!r->isDone()) std::this_thread::sleep_for(1ms);
  }
  // False means the limit ran out; callers assert on it before they read the result.
  return r->isDone();
}

std::string pngOf(int w, int h, const std::vector<std::uint8_t>& rgba) {
  std::string out;
  // The writer hands over its output through the callback, which appends to out by way of ctx. The
  // last argument is the row length in bytes: 12 for a picture 3 pixels wide.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

std::string jpegOf(int w, int h, const std::vector<std::uint8_t>& rgb) {
  std::string out;
  // JPEG is lossy, here at quality 90, so tests can compare the size of the decoded picture but
  // not its exact pixels.
  stbi_write_jpg_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 3, rgb.data(), 90);
  return out;
}

class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes the test's thread the main thread, which the isMainThread() check in a completion
    // handler relies on.
    ql::markMainThread();
    fs::create_directories(dir_ + "/www");
    write("www/account.xml", "<root><a id=\"1\"/></root>");
    server_ = std::make_unique<ql::StaticFileServer>(dir_ + "/www");
    std::string error;
    ASSERT_TRUE(server_->start(0, &error)) << error;
  }
  void TearDown() override {
    // The server goes first, which ends held answers; then the transfers are abandoned, and the
    // final drain empties the queue so that no leftover completion runs in the next test.
    server_->stop();
    ql::webShutdown();
    ql::mainThreadQueue().drain();
    // Settings outlive the fixture; a time-out of 0.3 s left behind would make later tests fail.
    ql::settings().erase("web_timeout_seconds");
  }
  // The path is relative to the test folder, and its parent must exist because ofstream makes no
  // folders. Only files under "www/" are visible to the server.
  void write(const std::string& rel, const std::string& bytes) {
    std::ofstream(dir_ + "/" + rel, std::ios::binary) << bytes;
  }

  ql::ScopedCapture log_;
  ql::test::TempDir tmp_{"web"};
  std::string dir_ = tmp_.string();
  std::unique_ptr<ql::StaticFileServer> server_;
};

TEST_F(WebTest, GetReturnsTheBodyOnTheMainThread) {
  auto r = ql::webGet(server_->url("/account.xml"), {});
  int calls = 0;
  bool onMain = false;
  // Added before the first drain, so the handler cannot miss the completion, however fast the
  // transfer is.
  r->onComplete([&](const ql::WebResult& res) {
    ++calls;
    onMain = ql::isMainThread();
    EXPECT_TRUE(res.ok());
  });
  ASSERT_TRUE(finish(r));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->result().status, 200);
  EXPECT_EQ(r->text(), "<root><a id=\"1\"/></root>");
  // A handler added after completion runs at once.
  r->onComplete([&](const ql::WebResult&) { ++calls; });
  // The first handler ran once during the drain; the second ran inside onComplete() itself, with
  // no further drain.
  EXPECT_EQ(calls, 2);
}

TEST_F(WebTest, RequestsCompleteOnlyWhenTheQueueIsDrained) {
  auto r = ql::webGet(server_->url("/account.xml"), {});
  // The request counts as work from the moment webGet returns, even if no worker has picked it up
  // yet.
  EXPECT_EQ(ql::mainThreadQueue().workInFlight(), 1);
  // Waits until the completion has been queued, without running it. By then the count is back to
  // 0, yet the request is not done: only drain() makes it so.
  ASSERT_TRUE(ql::mainThreadQueue().waitForTask(20s));
  EXPECT_EQ(ql::mainThreadQueue().workInFlight(), 0);
  EXPECT_FALSE(r->isDone());
  ql::mainThreadQueue().drain();
  EXPECT_TRUE(r->isDone());
  EXPECT_TRUE(r->result().ok());
}

// A headless run waits for local work (file reads) before each frame, but never for a server:
// a held transfer is remote work only, and the file read beside it is local until it ends.
TEST_F(WebTest, FileReadsAreLocalWorkAndTransfersAreNot) {
  write("local.txt", "hello");
  // Set before the request goes out; otherwise the answer could arrive first and the count of work
  // in flight would depend on timing.
  server_->hold("/account.xml");
  auto held = ql::webGet(server_->url("/account.xml"), {});
  EXPECT_EQ(ql::mainThreadQueue().localWorkInFlight(), 0);
  EXPECT_TRUE(ql::mainThreadQueue().waitForLocalWork(0s)) << "a transfer is not local work";
  auto file = ql::webGet("file://" + dir_ + "/local.txt", {});
  // Returns once the file has been read, although the transfer beside it is still waiting.
  ASSERT_TRUE(ql::mainThreadQueue().waitForLocalWork(20s));
  EXPECT_EQ(ql::mainThreadQueue().localWorkInFlight(), 0);
  // The finished read waits in the queue and no longer counts, so the 1 is the transfer.
  EXPECT_EQ(ql::mainThreadQueue().workInFlight(), 1) << "the held transfer is still in flight";
  ql::mainThreadQueue().drain();
  EXPECT_TRUE(file->isDone());
  EXPECT_EQ(file->text(), "hello");
  EXPECT_FALSE(held->isDone());
  server_->release("/account.xml");
  ASSERT_TRUE(finish(held));
}

TEST_F(WebTest, HttpErrorsGiveTheStatusLineAndKeepTheBody) {
  server_->setResponse("/broken.xml", 500, "server trouble");
  struct Case {
    const char* path;
    long status;
    const char* error;
    const char* body;
  };
  // The error is the status line as received, and the body stays readable through text() although
  // the request failed.
  const Case cases[] = {
      {"/missing.xml", 404, "HTTP/1.1 404 Not Found", "404 Not Found\n"},
      {"/broken.xml", 500, "HTTP/1.1 500 Internal Server Error", "server trouble"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = ql::webGet(server_->url(c.path), {});
    ASSERT_TRUE(finish(r));
    EXPECT_FALSE(r->result().ok());
    EXPECT_EQ(r->result().status, c.status);
    EXPECT_EQ(r->error(), c.error);
    EXPECT_EQ(r->text(), c.body);
  }
}

TEST_F(WebTest, ConnectionRefusedOnAClosedPort) {
  // A socket bound but not listening: its port refuses connections and no one else can take it.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address has port 0, so the system picks one; getsockname() below tells which.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);

  auto r = ql::webGet("http://127.0.0.1:" + std::to_string(port) + "/account.xml", {});
  ASSERT_TRUE(finish(r));
  // The socket stays open until the request has ended, to keep the port reserved for as long as it
  // matters.
  close(fd);
  EXPECT_EQ(r->error(), "Cannot connect to destination host");
  // Status 0 stands for no HTTP answer at all, unlike the 404 and 500 of a server that did reply.
  EXPECT_EQ(r->result().status, 0);
  EXPECT_EQ(r->text(), "");
}

TEST_F(WebTest, HeldAnswerTimesOutAfterTheSetting) {
  // Fractions of a second are accepted. The time-out lies well below the 20 s limit of finish(),
  // so the request ends by its own time-out.
  ql::settings().set("web_timeout_seconds", "0.3");
  server_->hold("/account.xml");
  auto r = ql::webGet(server_->url("/account.xml"), {});
  ASSERT_TRUE(finish(r));
  EXPECT_EQ(r->error(), "Request timeout");
  server_->release("/account.xml");
}

TEST_F(WebTest, DelayedAnswerWithinTheTimeOutArrives) {
  ql::settings().set("web_timeout_seconds", "10");
  // The 200 ms wait is well inside the 10 s allowed, so a slow answer must not be taken for a lost
  // one.
  server_->setDelay("/account.xml", 200);
  auto r = ql::webGet(server_->url("/account.xml"), {});
  ASSERT_TRUE(finish(r));
  EXPECT_TRUE(r->result().ok()) << r->error();
}

TEST_F(WebTest, FileAddressesAndPlainPathsUseTheSameApi) {
  // The space in the name lets the cases below give it both raw and as %20.
  write("local doc.txt", "hello");
  const std::string path = dir_ + "/local doc.txt";
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {"file://" + path, true},
      {"file://localhost" + path, true},
      {path, true},
      {"file://" + dir_ + "/local%20doc.txt", true},
      {"file://" + dir_ + "/absent.txt", false},
      {dir_ + "/absent.txt", false},
  };
  // A name that decodes to a NUL is no name: cut short at the NUL it would open another file.
  for (const std::string& url : {"file://" + dir_ + "/local%20doc.txt%00.png", dir_ + "/local doc.txt%00.png"}) {
    auto r = ql::webGet(url, {});
    ASSERT_TRUE(finish(r));
    EXPECT_FALSE(r->result().ok()) << url;
    EXPECT_EQ(r->text(), "") << url;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = ql::webGet(c.url, {});
    // Even a local file is not delivered within the call; callers can add handlers before anything
    // completes.
    EXPECT_FALSE(r->isDone());
    ASSERT_TRUE(finish(r));
    EXPECT_EQ(r->result().ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(r->text(), "hello");
    } else {
      EXPECT_EQ(r->error().rfind("Cannot open file " + dir_ + "/absent.txt", 0), 0u) << r->error();
    }
  }
  // A scheme that is not supported still gives a request that completes, with a failure, so
  // callers need no special case.
  auto r = ql::webGet("ftp://example.invalid/x", {});
  ASSERT_TRUE(finish(r));
  EXPECT_FALSE(r->result().ok());
}

TEST_F(WebTest, ShutdownAbandonsHeldRequestsAndLaterRequestsWork) {
  server_->hold("/account.xml");
  auto held = ql::webGet(server_->url("/account.xml"), {});
  const auto started = std::chrono::steady_clock::now();
  auto waiting = ql::webGet(server_->url("/account.xml"), {});  // may still wait for a worker
  ql::webShutdown();
  // Shutdown must not wait for the held answer; the bound is wide because only a hang would
  // matter.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // Abandoned transfers are no longer work in flight, so a headless run stops waiting for them.
  EXPECT_EQ(ql::mainThreadQueue().workInFlight(), 0);
  EXPECT_FALSE(ql::mainThreadQueue().waitForTask(1ms));
  ql::mainThreadQueue().drain();
  // An abandoned request stays undone for good, even after a drain, so nothing may wait for its
  // completion.
  EXPECT_FALSE(held->isDone());
  EXPECT_FALSE(waiting->isDone());
  server_->release("/account.xml");
  // No call is needed to start the web part again after a shutdown.
  auto again = ql::webGet(server_->url("/account.xml"), {});
  ASSERT_TRUE(finish(again));
  EXPECT_TRUE(again->result().ok());
}

// A server that answers 200 with no length and then sends without end, until the client goes.
class EndlessServer {
 public:
  // The socket is bound and listening before the thread starts, so url() is valid and a client can
  // connect as soon as the constructor returns, even if accept() has not been reached.
  EndlessServer() {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listen_, 4);
    thread_ = std::thread([this] {
      // Serves a single connection. When no client came, the destructor makes accept() fail and
      // the thread ends here.
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      char request[4096];
      (void)recv(fd, request, sizeof request, 0);
      // With no Content-Length the client cannot refuse the answer up front; it has to count the
      // bytes as they arrive.
      const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
      send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      // The sending loop ends when the client closes: MSG_NOSIGNAL turns the signal that would
      // kill the process into a failed send.
      const std::string chunk(64 * 1024, 'x');
      while (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) sent_ += chunk.size();
      close(fd);
    });
  }
  ~EndlessServer() {
    // On Linux, shutdown() wakes a thread blocked in accept(), which close() alone does not. The
    // join then waits for the sending loop, so a connected client must be gone before this object
    // is destroyed.
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/endless"; }
  // Counts what was handed to the socket, in chunks of 64 KiB; the client may have read less.
  std::size_t sent() const { return sent_; }

 private:
  int listen_ = -1;
  int port_ = 0;
  // Atomic because the test reads it while the server thread may still be adding to it.
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// VmHWM is the highest resident memory of the process so far, in KiB. stol skips the blanks after
// the 6-character label; 0 means that the line was not found.
long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

TEST_F(WebTest, EndlessAnswerStopsAtTheCapWithFlatMemory) {
  EndlessServer endless;
  // Taken before the request, because the peak never falls: only growth beyond it shows in the
  // difference.
  const long before = peakResidentKiB();
  auto r = ql::webGet(endless.url(), ql::WebOptions::document());
  ASSERT_TRUE(finish(r));
  // 4194304 bytes are 4 x 1024 x 1024, or 4 MiB.
  EXPECT_EQ(r->error(), "Answer too large (over 4194304 bytes)");
  // What arrived before the cap is dropped, so a caller never gets a cut-off document as if it
  // were whole.
  EXPECT_TRUE(r->text().empty());
  // Shows that the transfer really ran up to the cap and did not fail early; one chunk of slack is
  // allowed. For a limit of 4194304 that is at least 4128768 bytes.
  EXPECT_GE(endless.sent(), ql::kWebDocumentLimit - 64 * 1024);
  // The cap bounds what is held: a few MiB at most, not what the server pushes.
  EXPECT_LT(peakResidentKiB() - before, 48 * 1024);
}

TEST_F(WebTest, AnswersOverTheirCapFailAndAnswersAtTheCapArrive) {
  // The cap itself is allowed: 1000 bytes arrive and 1001 fail.
  const std::size_t cap = 1000;
  server_->setResponse("/at.txt", 200, std::string(cap, 'a'));
  server_->setResponse("/over.txt", 200, std::string(cap + 1, 'b'));
  write("www/over.bin", std::string(cap + 1, 'c'));
  struct Case {
    std::string url;
    bool ok;
  };
  const Case cases[] = {
      {server_->url("/at.txt"), true},
      {server_->url("/over.txt"), false},  // declared length over the cap
      {"file://" + dir_ + "/www/over.bin", false},
      {dir_ + "/www/over.bin", false},
  };
  ql::WebOptions options;
  options.maxBytes = cap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto r = ql::webGet(c.url, options);
    ASSERT_TRUE(finish(r));
    EXPECT_EQ(r->result().ok(), c.ok) << r->error();
    if (c.ok) {
      EXPECT_EQ(r->text().size(), cap);
    } else {
      // Looked for anywhere in the message, since the words before it may differ between an answer
      // and a file.
      EXPECT_NE(r->error().find("too large (over 1000 bytes)"), std::string::npos) << r->error();
    }
  }
}

// Addresses from a fetched document: web addresses and files of the game's own folders only,
// after resolving ".." and links; each refusal is one warning line and a failed request.
TEST_F(WebTest, DocumentAddressesReachOnlyTheWebAndTheGameFolders) {
  // The paths are shared by the whole process, so they are put back at the end for the tests that
  // follow.
  const ql::Paths saved = ql::paths();
  fs::create_directories(dir_ + "/bundled");
  fs::create_directories(dir_ + "/streaming");
  write("bundled/b.png", "bundled");
  write("streaming/s.png", "streaming");
  write("secret.txt", "secret");
  // Two links in an allowed folder: out.png leads to a file outside and is refused, while in.png
  // leads into the other allowed folder and is served. The target decides, not the place of the
  // link.
  fs::create_symlink(dir_ + "/secret.txt", dir_ + "/streaming/out.png");
  fs::create_symlink(dir_ + "/bundled/b.png", dir_ + "/streaming/in.png");
  ql::paths().bundledAssets = dir_ + "/bundled";
  ql::paths().streamingAssets = dir_ + "/streaming";
  struct Case {
    std::string url;
    const char* body;  // nullptr: refused
  };
  // %73 is the letter s, so that address names s.png and passes: escapes are decoded before the
  // check. %00 and %0a decode to control characters and are refused, although s.png itself is
  // allowed.
  const Case cases[] = {
      {server_->url("/account.xml"), "<root><a id=\"1\"/></root>"},
      {"file://" + dir_ + "/bundled/b.png", "bundled"},
      {"file://" + dir_ + "/streaming/s.png", "streaming"},
      {"file://" + dir_ + "/streaming/in.png", "bundled"},  // a link that stays inside
      {"file://" + dir_ + "/streaming/%73.png", "streaming"},
      {"file://" + dir_ + "/streaming/out.png", nullptr},
      {"file://" + dir_ + "/streaming/../secret.txt", nullptr},
      {"file://" + dir_ + "/secret.txt", nullptr},
      {"file://" + dir_ + "/secret.txt%00/s.png", nullptr},
      {"file://" + dir_ + "/streaming/s.png%0a", nullptr},
      {"file:///etc/passwd", nullptr},
      {dir_ + "/streaming/s.png", nullptr},  // a bare path is no address
      {"ftp://example.invalid/s.png", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Cleared for each case, so that the count of warnings below belongs to this address alone.
    log_->clear();
    auto r = ql::webGetFromDocument(c.url);
    // A refusal completes through the queue like any other request, so a caller learns of it in
    // its usual handler.
    ASSERT_TRUE(finish(r));
    EXPECT_EQ(r->result().ok(), c.body != nullptr) << r->error();
    EXPECT_EQ(r->text(), c.body ? c.body : "");
    const auto warnings = log_->texts(ql::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), c.body ? 0u : 1u);
    if (!c.body) {
      EXPECT_EQ(warnings[0].rfind("web: address refused", 0), 0u) << warnings[0];
    }
  }
  ql::paths() = saved;
}

TEST_F(WebTest, CancelledRequestFreesItsWorkerAndNeverCompletes) {
  // The hold keeps the transfer from finishing before cancel() is called.
  server_->hold("/account.xml");
  ql::WebOptions options;
  options.timeoutSeconds = 0;  // none: only the cancel ends it
  // Cancelled while it waits for a worker or while its transfer runs: either way it goes.
  auto r = ql::webGet(server_->url("/account.xml"), options);
  r->cancel();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The queue is not drained here, so the count must fall through the cancel itself and not
  // through a completion being run.
  while (ql::mainThreadQueue().workInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(ql::mainThreadQueue().workInFlight(), 0);
  ql::mainThreadQueue().drain();
  // A cancelled request never becomes done, so its handlers do not run and finish() would only use
  // up its limit.
  EXPECT_FALSE(r->isDone());
  server_->release("/account.xml");
}

TEST(WebAddress, LoggedAddressesLoseQueryFragmentAndUser) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://h.x/a/global.xml?key=secret#top", "http://h.x/a/global.xml"},
      {"https://user:pw@h.x/doc.xml", "https://h.x/doc.xml"},
      {"https://h.x/mail@x.png", "https://h.x/mail@x.png"},
      {"file:///a/b.xml", "file:///a/b.xml"},
      {"file:///a\nb.xml", "(address with control characters)"},
  };
  for (const auto& [url, logged] : cases) EXPECT_EQ(ql::addressForLog(url), logged) << url;
}

TEST_F(WebTest, DownloadedPngDecodesToItsPixels) {
  // Two rows of three RGBA pixels, 24 values. The last pixel has alpha 0 but the colours 90, 100
  // and 110, so decoding must neither clear nor scale the colour of transparent pixels.
  const std::vector<std::uint8_t> pixels = {255, 0,  0,  255, 0,  255, 0,  128, 0,  0,   255, 255,
                                            10,  20, 30, 40,  50, 60,  70, 80,  90, 100, 110, 0};
  write("www/icon.png", pngOf(3, 2, pixels));
  auto r = ql::webGet(server_->url("/icon.png"), {});
  ASSERT_TRUE(finish(r));
  ql::Image image;
  std::string error;
  ASSERT_TRUE(ql::decodeImage(r->text(), image, &error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // An exact comparison is possible because PNG is lossless; it also fixes the order of rows and
  // channels.
  EXPECT_EQ(image.rgba, pixels);
}

TEST_F(WebTest, DecodeImageTakesJpegAndRefusesOtherBytes) {
  ql::Image image;
  std::string error;
  ASSERT_TRUE(ql::decodeImage(jpegOf(8, 4, std::vector<std::uint8_t>(8 * 4 * 3, 200)), image, &error)) << error;
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.height, 4);
  // The source has three channels, but a decoded picture always has four: 8 x 4 x 4 = 128 bytes.
  EXPECT_EQ(image.rgba.size(), 8u * 4 * 4);

  const std::string png = pngOf(2, 2, std::vector<std::uint8_t>(16, 7));
  // The half PNG still has a valid header, so a good start is not enough: the pixel data must be
  // complete too.
  const std::string bad[] = {"", "not a picture", "GIF89a\x01\x00\x01\x00", png.substr(0, png.size() / 2)};
  for (const std::string& bytes : bad) {
    error.clear();
    EXPECT_FALSE(ql::decodeImage(bytes, image, &error));
    // On the first turn image still holds the JPEG decoded above, so this shows that a failure
    // empties the output and does not leave the old picture.
    EXPECT_TRUE(image.empty());
    EXPECT_EQ(error.rfind("Cannot decode image", 0), 0u) << error;
  }
}

// A picture's size comes from its header, before a pixel is decoded: a 1.7 MB PNG of 16384 x
// 16384 would take a gigabyte as RGBA. Every way a picture is read refuses it the same way.
TEST_F(WebTest, PicturesOverTheSizeCapAreRefusedFromTheirHeader) {
  ql::Image image;
  std::string error;
  const std::string small = ql::test::zeroPng(64, 32);
  ASSERT_TRUE(ql::decodeImage(small, image, &error)) << error;  // the generator makes real pictures
  std::vector<std::uint8_t> black(64u * 32 * 4, 0);
  // Index 3 and every fourth after it are the alpha bytes: the expected picture is black and fully
  // opaque.
  for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
  EXPECT_EQ(image.rgba, black);
  // A side of exactly the limit is still accepted.
  ASSERT_TRUE(ql::decodeImage(ql::test::zeroPng(ql::kMaxImageSide, 8), image, &error)) << error;
  // The last two are over by one on a single side and have few pixels, which shows that the limit
  // applies to each side and not to the area.
  const struct {
    std::uint32_t w, h;
  } over[] = {{16384, 16384}, {ql::kMaxImageSide + 1, 1}, {1, ql::kMaxImageSide + 1}};
  for (const auto& o : over) {
    const std::string bytes = ql::test::zeroPng(o.w, o.h);
    const std::string expected =
        "Cannot decode image: " + std::to_string(o.w) + "x" + std::to_string(o.h) + " is larger than 4096x4096";
    // The third reader loads into a texture that already exists, where the second makes a new one;
    // all three must give the same message.
    const std::function<bool(std::string*)> readers[] = {
        [&](std::string* e) { return ql::decodeImage(bytes, image, e); },
        [&](std::string* e) { return ql::Texture::fromBytes(bytes, e) != nullptr; },
        [&](std::string* e) { return ql::Texture(1, 1).loadImage(bytes, e); },
    };
    for (const auto& read : readers) {
      // Otherwise the message of the previous reader could satisfy the comparison.
      error.clear();
      EXPECT_FALSE(read(&error));
      EXPECT_EQ(error, expected);
    }
    EXPECT_TRUE(image.empty());
  }
}

TEST_F(WebTest, WriteFileReplacesAtomicallyAndMakesFolders) {
  const std::string path = dir_ + "/cache/icons/a.png";
  std::string error;
  // Neither cache nor icons exists yet; writeFile has to make both.
  ASSERT_TRUE(ql::writeFile(path, "first", &error)) << error;
  // The length 7 is given because the text contains a NUL; without it the string would end after
  // "sec". Reading it back shows that files are handled as bytes.
  ASSERT_TRUE(ql::writeFile(path, std::string("sec\0ond", 7), &error)) << error;
  std::string back;
  ASSERT_TRUE(ql::readFile(path, back, &error));
  EXPECT_EQ(back, std::string("sec\0ond", 7));
  EXPECT_TRUE(ql::fileExists(path));
  EXPECT_FALSE(ql::fileExists(dir_ + "/cache"));  // a folder is not a file
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_ + "/cache/icons")) ++entries;
  // Two writes leave a single entry, a.png, so whatever was used for the replacement is gone.
  EXPECT_EQ(entries, 1) << "a temporary file was left behind";

  EXPECT_FALSE(ql::readFile(dir_ + "/nothing", back, &error));
  EXPECT_EQ(error.rfind("Cannot open file " + dir_ + "/nothing", 0), 0u) << error;
  // A folder can be opened on some systems but has no bytes to read; it must count as a failure.
  EXPECT_FALSE(ql::readFile(dir_, back, &error));
  // A file where a folder should be.
  EXPECT_FALSE(ql::writeFile(path + "/below", "x", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(WebTest, ReachabilityFollowsTheSetting) {
  const std::pair<const char*, ql::Reachability> cases[] = {
      {"auto", ql::Reachability::ReachableViaLocalArea},
      {"online", ql::Reachability::ReachableViaLocalArea},
      {"offline", ql::Reachability::NotReachable},
  };
  for (const auto& [mode, expected] : cases) {
    ql::settings().set("reachability", mode);
    EXPECT_EQ(ql::internetReachability(), expected) << mode;
  }
  ql::settings().erase("reachability");
  // With the setting removed the answer is the same as for "auto".
  EXPECT_EQ(ql::internetReachability(), ql::Reachability::ReachableViaLocalArea);
}

TEST(OpenUrl, OnlyAllowedSchemesOpenAndStoreLinksMapToWebPages) {
  ql::ScopedCapture log;
  std::vector<std::string> launched;
  // The opener stands in for the real one, so no program is started. It refers to a local, so it
  // must be taken out again before the test returns.
  ql::setUrlOpener([&](const std::string& url) { launched.push_back(url); });
  // The record of opened addresses is shared, so entries from earlier tests would upset the
  // comparison at the end.
  ql::clearOpenedUrls();
  struct Case {
    const char* url;
    const char* opened;  // nullptr: refused
  };
  // Store links are turned into web pages with their query kept as it is, even a space. The scheme
  // is matched in any case but passed on unchanged. The line break makes the last address refused
  // although https is allowed.
  const Case cases[] = {
      {"market://details?id=com.zeb.quillon", "https://play.google.com/store/apps/details?id=com.zeb.quillon"},
      {"market://search?q=pub:Zeb Games", "https://play.google.com/store/search?q=pub:Zeb Games"},
      {"https://example.com/privacy", "https://example.com/privacy"},
      {"HTTP://example.com/", "HTTP://example.com/"},
      {"mailto:help@example.com?subject=Hi", "mailto:help@example.com?subject=Hi"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"intent://scan/#Intent;end", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"", nullptr},
      {"https://example.com/\n--help", nullptr},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    log->clear();
    EXPECT_EQ(ql::openUrl(c.url), c.opened != nullptr);
    if (c.opened) {
      expected.push_back(c.opened);
      EXPECT_TRUE(log->texts(ql::LogLevel::Warning).empty());
    } else {
      // Each refusal is reported once, including the empty address.
      EXPECT_EQ(log->texts(ql::LogLevel::Warning).size(), 1u);
    }
  }
  // Both lists hold the address after mapping, in the order of the calls; a refused one appears in
  // neither.
  EXPECT_EQ(launched, expected);
  EXPECT_EQ(ql::openedUrls(), expected);
  EXPECT_EQ(ql::storeWebAddress("market://details?id=a.b&hl=en"),
            "https://play.google.com/store/apps/details?id=a.b&hl=en");
  // An address that is not a store link comes back unchanged.
  EXPECT_EQ(ql::storeWebAddress("https://x.y/"), "https://x.y/");

  // The record of opened addresses is one of the things this resets.
  ql::resetAllStatics();
  EXPECT_TRUE(ql::openedUrls().empty());
  ql::setUrlOpener(nullptr);
}

TEST(OpenUrl, LogModeOnlyLogsTheAddress) {
  ql::ScopedCapture log;
  ql::setUrlOpener(nullptr);
  ql::settings().set("open_urls", "log");
  // Logging counts as success, so callers act the same in either mode; the address logged is the
  // mapped one.
  EXPECT_TRUE(ql::openUrl("market://details?id=com.x"));
  EXPECT_TRUE(log->contains("open url: https://play.google.com/store/apps/details?id=com.x"));
  ql::settings().erase("open_urls");
}

TEST(OpenUrl, WithoutAnOpenerInstalledTheAddressIsPrintedAndTheLackToldOnce) {
  // PATH is pointed at this empty folder, so that no opener program can be found on any machine.
  const ql::test::TempDir empty("no-opener");
  // Copied into a string because the pointer from getenv may become invalid once setenv changes
  // the variable.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", empty.string().c_str(), 1);
  ::unsetenv("QUILLON_OPEN_URLS");  // the desktop opener's path, with no opener on PATH
  ql::resetAllStatics();  // told once per run
  ql::ScopedCapture log;
  ql::setUrlOpener(nullptr);
  // A value of "log" here would skip the search for a program, which is what this test is about.
  ql::settings().erase("open_urls");
  // The call still succeeds without a program: the address is logged for the user to open by hand.
  EXPECT_TRUE(ql::openUrl("https://example.com/developer"));
  EXPECT_TRUE(ql::openUrl("market://details?id=com.x"));
  ::setenv("PATH", savedPath.c_str(), 1);
  ::setenv("QUILLON_OPEN_URLS", "log", 1);
  // PATH is put back before the assertion below, which can leave the test early.
  const auto warnings = log->texts(ql::LogLevel::Warning);
  // Two addresses were opened but the lack is told once, while both addresses appear in the log.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("No program to open addresses is installed", 0), 0u) << warnings[0];
  EXPECT_TRUE(log->contains("open url: https://example.com/developer"));
  EXPECT_TRUE(log->contains("open url: https://play.google.com/store/apps/details?id=com.x"));
}

}  // namespace
