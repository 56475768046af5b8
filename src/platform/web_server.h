// A static file server on 127.0.0.1 for the maker's documents and pictures: quillon-server and tests.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ql {

// Serves the files under a root folder over HTTP on the loopback interface only, on a background
// thread. Paths that leave the root (".." segments, absolute paths, links pointing outside) are
// refused with 403, missing files answer 404. Tests can hold or delay the answer for a path and
// replace a path's answer without touching the folder.
class StaticFileServer {
 public:
  explicit StaticFileServer(std::string root);
  ~StaticFileServer();  // stops
  StaticFileServer(const StaticFileServer&) = delete;
  StaticFileServer& operator=(const StaticFileServer&) = delete;

  // Binds 127.0.0.1:port (0 = any free port) and starts serving. False with *error when the
  // root is not a folder or the port cannot be bound.
  bool start(int port = 0, std::string* error = nullptr);
  // Releases held answers, closes the port and joins the serving thread.
  void stop();
  bool running() const;
  int port() const;
  const std::string& root() const;
  // "http://127.0.0.1:PORT" followed by path (which should start with '/').
  std::string url(const std::string& path = "/") const;

  // Answers for path (as requested, e.g. "/a.xml") wait this long first; 0 removes the delay.
  void setDelay(const std::string& path, int milliseconds);
  // Answers for path wait until release(path) or stop().
  void hold(const std::string& path);
  void release(const std::string& path);
  // Answers path with this status and body instead of a file.
  void setResponse(const std::string& path, int status, std::string body,
                   std::string contentType = "text/plain; charset=utf-8");
  void clearResponse(const std::string& path);

  // Each answered request as "GET /path 200", in order; the sink (if any) gets each line too,
  // on a server thread.
  std::vector<std::string> requestLog() const;
  int requestCount(const std::string& path) const;
  void setRequestSink(std::function<void(const std::string&)> sink);

  // The content type served for a file name ("a.png" -> "image/png").
  static std::string contentTypeFor(const std::string& fileName);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ql
