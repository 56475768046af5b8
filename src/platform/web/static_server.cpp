// The static file server over cpp-httplib: loopback only, confined to its root, with per-path holds.
#include "platform/web/static_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "platform/web.h"

namespace ql {

namespace fs = std::filesystem;

namespace static_server {

namespace {

// True when path is root itself or lies below it (both canonical).
bool isInside(const fs::path& root, const fs::path& path) {
  // Compares whole path components, not characters: with root /srv/web, the path /srv/web/a is
  // inside but /srv/web2/a is not.
  auto r = root.begin(), p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace

// Maps a request path to a status and, for 200, the real file to serve. Segments are joined below
// root, links are resolved, and the result is checked against root. root must already be
// canonical, as start() makes it, or the component comparison would reject valid files.
Resolved resolve(const std::string& root, const std::string& requestPath) {
  // An embedded NUL would cut the path short in system calls, so the file opened would differ from
  // the path checked.
  if (requestPath.empty() || requestPath[0] != '/' || requestPath.find('\0') != std::string::npos) return {400, {}};
  const std::string rel = requestPath.substr(1);
  if (!rel.empty() && rel[0] == '/') return {403, {}};  // "//etc/passwd": an absolute path
  fs::path target(root);
  std::size_t start = 0;
  while (start <= rel.size()) {
    // Without a further slash this is the end of rel, so the last segment is taken and start then
    // passes the end, which stops the loop.
    const std::size_t slash = std::min(rel.find('/', start), rel.size());
    const std::string segment = rel.substr(start, slash - start);
    // Refused even where it would stay below root, so "/a/../b" gives 403. Empty and "." segments
    // are dropped, so "/a//./b" becomes a/b.
    if (segment == "..") return {403, {}};
    if (!segment.empty() && segment != ".") target /= segment;
    start = slash + 1;
  }
  std::error_code ec;
  // canonical() fails when the target doesn't exist, hence the 404.
  fs::path real = fs::canonical(target, ec);
  if (ec) return {404, {}};
  // A link inside the root may point anywhere; only what really lies below the root is served.
  if (!isInside(fs::path(root), real)) return {403, {}};
  if (fs::is_directory(real, ec)) {
    real /= "index.html";
    if (!fs::is_regular_file(real, ec)) return {404, {}};
    // index.html may itself be a link that leads out of the root, so the check is repeated on its
    // real path.
    const fs::path again = fs::canonical(real, ec);
    if (ec || !isInside(fs::path(root), again)) return {403, {}};
    real = again;
  }
  if (!fs::is_regular_file(real, ec)) return {404, {}};
  return {200, real.string()};
}

}  // namespace static_server

namespace {

struct Canned {
  int status = 200;
  std::string body;
  std::string contentType;
};

// Request paths come from the network: anything unprintable is shown escaped in the log.
std::string printable(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // The space is escaped too, so "/a b" is logged as "/a%20b" and the method, path and status
    // stay separated by single spaces.
    if (c < 0x21 || c >= 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Connections are served by kWorkers threads; at most kMaxConnections are taken from the port
// at once (served or waiting for a worker), the rest wait in the port's own queue. A connection
// that sends nothing for kReadTimeoutSeconds is closed, so idle or half-open ones cannot hold
// the workers for long.
constexpr std::size_t kWorkers = 64;
constexpr std::size_t kMaxConnections = 256;
constexpr int kReadTimeoutSeconds = 2;

class BoundedPool : public httplib::TaskQueue {
 public:
  BoundedPool() {
    for (std::size_t i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~BoundedPool() override { shutdown(); }

  // Called by the accept loop: waits while the cap is reached, which stops accepting.
  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopping_ || jobs_.size() + running_ < kMaxConnections; });
    if (stopping_) return;
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ && threads_.empty()) return;
      stopping_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // Connections already taken are still answered at shutdown.
        if (jobs_.empty()) return;
        fn = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
      }
      fn();
      {
        std::lock_guard lock(mutex_);
        --running_;
      }
      room_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::function<void()>> jobs_;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace

struct StaticFileServer::Impl {
  std::string root;
  std::string canonicalRoot;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable changed;
  bool stopping = false;
  std::map<std::string, int> delays;
  std::set<std::string> holds;
  std::map<std::string, Canned> responses;
  std::vector<std::string> log;
  // Keyed by the path as received, not by the escaped form in the log.
  std::map<std::string, int> counts;
  std::function<void(const std::string&)> sink;

  // Waits out a delay or hold on path; returns the canned answer, if any.
  std::optional<Canned> waitFor(const std::string& path) {
    std::unique_lock lock(mutex);
    // The delay runs before the hold, so a path with both waits out its delay first and then any
    // hold still present. Stopping ends either wait early.
    if (auto d = delays.find(path); d != delays.end()) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(d->second);
      changed.wait_until(lock, until, [&] { return stopping; });
    }
    changed.wait(lock, [&] { return stopping || holds.count(path) == 0; });
    // Looked up after the waiting, so an answer set while the request was held is the one it gets.
    // It is returned as a copy, so later changes to the table don't touch it.
    if (auto r = responses.find(path); r != responses.end()) return r->second;
    return std::nullopt;
  }

  void handle(const httplib::Request& req, httplib::Response& res) {
    if (auto canned = waitFor(req.path)) {
      res.status = canned->status;
      res.set_content(canned->body, canned->contentType.c_str());
      return;
    }
    const static_server::Resolved found = static_server::resolve(canonicalRoot, req.path);
    if (found.status != 200) {
      res.status = found.status;
      const char* text = found.status == 404   ? "404 Not Found\n"
                         : found.status == 403 ? "403 Forbidden\n"
                                               : "400 Bad Request\n";
      res.set_content(text, "text/plain; charset=utf-8");
      return;
    }
    std::string body;
    if (!readFile(found.file, body)) {
      res.status = 404;
      res.set_content("404 Not Found\n", "text/plain; charset=utf-8");
      return;
    }
    res.status = 200;
    res.set_content(body, StaticFileServer::contentTypeFor(found.file).c_str());
  }

  void record(const httplib::Request& req, const httplib::Response& res) {
    const std::string line = req.method + " " + printable(req.path) + " " + std::to_string(res.status);
    std::function<void(const std::string&)> out;
    {
      std::lock_guard lock(mutex);
      log.push_back(line);
      ++counts[req.path];
      // Copied so that it can be called after the lock is gone. A sink that calls requestLog() or
      // requestCount() would otherwise deadlock on the non-recursive mutex.
      out = sink;
    }
    if (out) out(line);
  }
};

StaticFileServer::StaticFileServer(std::string root) : impl_(std::make_unique<Impl>()) {
  impl_->root = std::move(root);
}

StaticFileServer::~StaticFileServer() { stop(); }

bool StaticFileServer::start(int port, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (impl_->server) return fail("the server is already running on port " + std::to_string(impl_->port));
  std::error_code ec;
  const fs::path canonical = fs::canonical(impl_->root, ec);
  if (ec || !fs::is_directory(canonical, ec)) return fail("not a folder: " + impl_->root);
  impl_->canonicalRoot = canonical.string();
  if (port < 0 || port > 65535) return fail("bad port " + std::to_string(port));

  auto server = std::make_unique<httplib::Server>();
  Impl* m = impl_.get();
  // A request is recorded before its answer goes out, so a client that has its answer finds it
  // in the log and the counts. Methods without a route are recorded once answered.
  server->Get(".*", [m](const httplib::Request& req, httplib::Response& res) {
    m->handle(req, res);
    m->record(req, res);
  });
  server->set_logger([m](const httplib::Request& req, const httplib::Response& res) {
    if (req.method != "GET" && req.method != "HEAD") m->record(req, res);
  });
  server->set_keep_alive_timeout(1);
  server->set_read_timeout(kReadTimeoutSeconds, 0);
  server->new_task_queue = [] { return new BoundedPool(); };
  // The library's default adds SO_REUSEPORT, which lets a second server share a port that is
  // already in use instead of failing.
  server->set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int bound = port;
  if (port == 0) {
    bound = server->bind_to_any_port("127.0.0.1");
    if (bound < 0) return fail("cannot bind 127.0.0.1 to a free port");
  } else if (!server->bind_to_port("127.0.0.1", port)) {
    return fail("cannot bind 127.0.0.1:" + std::to_string(port));
  }
  {
    std::lock_guard lock(m->mutex);
    m->stopping = false;
  }
  httplib::Server* raw = server.get();
  impl_->server = std::move(server);
  impl_->port = bound;
  impl_->thread = std::thread([raw] { raw->listen_after_bind(); });
  // stop() only takes effect once the accept loop runs; the port already queues connections.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!raw->is_running() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Does nothing if the server isn't running. Waiting handlers are woken first, because the
// listening thread finishes only after its workers do, and a held request would block the join.
// The server object is destroyed after the join because that thread uses it through a raw pointer.
// The log, counts, holds and canned answers survive for the next start().
void StaticFileServer::stop() {
  if (!impl_->server) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->changed.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
  impl_->port = 0;
}

bool StaticFileServer::running() const { return impl_->server && impl_->server->is_running(); }

int StaticFileServer::port() const { return impl_->port; }

const std::string& StaticFileServer::root() const { return impl_->root; }

std::string StaticFileServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void StaticFileServer::setDelay(const std::string& path, int milliseconds) {
  {
    std::lock_guard lock(impl_->mutex);
    if (milliseconds > 0) impl_->delays[path] = milliseconds;
    else impl_->delays.erase(path);
  }
  impl_->changed.notify_all();
}

// Affects requests that have yet to pass the hold check. They wait until release() or stop(), and
// holding a path twice still takes only one release.
void StaticFileServer::hold(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->holds.insert(path);
}

void StaticFileServer::release(const std::string& path) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->holds.erase(path);
  }
  impl_->changed.notify_all();
}

// Replaces any earlier answer for the path and stays in force until clearResponse().
void StaticFileServer::setResponse(const std::string& path, int status, std::string body, std::string contentType) {
  std::lock_guard lock(impl_->mutex);
  impl_->responses[path] = Canned{status, std::move(body), std::move(contentType)};
}

void StaticFileServer::clearResponse(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->responses.erase(path);
}

std::vector<std::string> StaticFileServer::requestLog() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

int StaticFileServer::requestCount(const std::string& path) const {
  std::lock_guard lock(impl_->mutex);
  const auto it = impl_->counts.find(path);
  return it == impl_->counts.end() ? 0 : it->second;
}

// A request being recorded may already have copied the old sink, so that one can still be called
// shortly after this returns.
void StaticFileServer::setRequestSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(impl_->mutex);
  impl_->sink = std::move(sink);
}

std::string StaticFileServer::contentTypeFor(const std::string& fileName) {
  std::string ext = fs::path(fileName).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  static const std::map<std::string, std::string> kTypes = {
      {".xml", "application/xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".html", "text/html; charset=utf-8"},
      {".toml", "text/plain; charset=utf-8"},
  };
  const auto it = kTypes.find(ext);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

}  // namespace ql
