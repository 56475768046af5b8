// Files and web: the streaming-assets and persistent-data folders, GET requests over http(s) and
// file://, image decoding, reachability, and opening URLs with the desktop's opener.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ql {

// ---------------------------------------------------------------------------------------------
// Folders

struct Paths {
  std::string streamingAssets;  // shipped read-only files
  std::string persistentData;   // saves and analytics (everything a run writes, unless cache is set)
  std::string cache;            // downloaded pictures and GIF frames; empty: persistentData
  std::string content;          // the build's asset folder (generated content, data files)
  std::string bundledAssets;    // the build's bundled documents and promotion files
};
Paths& paths();
inline const std::string& streamingAssetsPath() { return paths().streamingAssets; }
inline const std::string& persistentDataPath() { return paths().persistentData; }
// Where downloaded promotion pictures and GIF frames are kept.
inline const std::string& cachePath() { return paths().cache.empty() ? paths().persistentData : paths().cache; }
// paths().content, or the asset folder of the build this program belongs to when unset.
std::string contentPath();

// Whole-file helpers; false / nullopt-like empty result on failure (error text in *error:
// "Cannot open file PATH: reason"). readFile stops with an error past maxBytes; a path holding a
// NUL byte names no file. writeFile replaces the file atomically (temporary file and rename) and
// makes missing parent folders.
bool readFile(const std::string& path, std::string& out, std::string* error = nullptr,
              std::size_t maxBytes = static_cast<std::size_t>(-1));
bool writeFile(const std::string& path, const std::string& data, std::string* error = nullptr);
bool fileExists(const std::string& path);

// ---------------------------------------------------------------------------------------------
// Requests

struct WebResult {
  bool done = false;
  std::string error;     // empty on success; the failure otherwise ("HTTP/1.1 404 Not Found", ...)
  long status = 0;       // HTTP status, 0 for file:// and transport failures
  std::string body;      // text or bytes
  bool ok() const { return done && error.empty(); }
};

// Caps on the size of an answer, by what is asked for.
inline constexpr std::size_t kWebDocumentLimit = 4u << 20;  // documents, the connectivity probe, texts
inline constexpr std::size_t kWebPictureLimit = 32u << 20;  // pictures and GIFs

struct WebOptions {
  // An answer longer than this fails with "Answer too large (over N bytes)" and reading stops.
  std::size_t maxBytes = kWebPictureLimit;
  // Seconds before the transfer gives up: below 0 the setting web_timeout_seconds, 0 never.
  double timeoutSeconds = -1;
  // The address comes from a fetched document: only http: and https: addresses, and file:
  // addresses inside the bundled or streaming-assets folder, are fetched; anything else fails
  // at once with one warning line.
  bool fromDocument = false;

  static WebOptions document() { return {kWebDocumentLimit, -1, true}; }
  static WebOptions picture() { return {kWebPictureLimit, -1, true}; }
};

// An address as it may be logged: without its query, fragment and user part.
std::string addressForLog(const std::string& url);

// A GET in flight. It runs on a worker thread and completes on the main thread (when the
// main-thread queue is drained): result() is filled and the completion handlers run there.
class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  explicit WebRequest(std::string url) : url_(std::move(url)) {}
  // Stops the transfer (a waiting one never starts) and frees its worker; a cancelled request
  // never completes. No effect once done.
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  const std::string& url() const { return url_; }
  bool isDone() const { return result_.done; }
  const WebResult& result() const { return result_; }
  const std::string& error() const { return result_.error; }
  const std::string& text() const { return result_.body; }
  // Runs fn on the main thread when the request completes (at once if it already has).
  void onComplete(std::function<void(const WebResult&)> fn);
  // Called by the transfer layer on the main thread.
  void complete(WebResult result);

 private:
  std::string url_;
  std::atomic<bool> cancelled_{false};
  WebResult result_;
  std::vector<std::function<void(const WebResult&)>> handlers_;
};

// Starts a GET of url ("http://", "https://" or "file://"; a plain path is read as a file).
// Time-out from the options, else the setting web_timeout_seconds (default 15, 0 none).
std::shared_ptr<WebRequest> webGet(const std::string& url, const WebOptions& options = {});

// Aborts running transfers and waits for every transfer thread (tests, shutdown). Requests
// still running are abandoned and never complete; later webGet calls start new workers.
void webShutdown();

// ---------------------------------------------------------------------------------------------
// Images

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4, top row first
  bool empty() const { return rgba.empty(); }
};
// Decodes PNG or JPEG bytes; false with *error on bad data.
bool decodeImage(const std::string& bytes, Image& out, std::string* error = nullptr);
// Encodes RGBA pixels as PNG bytes; false on an empty or inconsistent image.
bool encodePng(const Image& image, std::string& out);

// ---------------------------------------------------------------------------------------------
// Reachability, from the setting "reachability": auto, online or offline.

enum class Reachability { NotReachable, ReachableViaLocalArea };
Reachability internetReachability();

// ---------------------------------------------------------------------------------------------
// Opening URLs. Only market:, https:, http: and mailto: addresses open (market://details?id=X
// and market://search?q=pub:X become the store's web pages); others are refused with a warning.
// Returns whether the address was accepted.

bool openUrl(const std::string& url);
// The store web page for a market: address (or the address itself).
std::string storeWebAddress(const std::string& url);
// Replaces the desktop opener (tests and headless runs record instead of launching).
void setUrlOpener(std::function<void(const std::string&)> opener);
// Addresses opened so far in this process (after mapping), for tests.
const std::vector<std::string>& openedUrls();
// Forgets the recorded addresses (also done by resetAllStatics).
void clearOpenedUrls();

}  // namespace ql
