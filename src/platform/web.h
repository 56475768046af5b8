// Files and web: the streaming-assets and persistent-data folders, GET requests over http(s) and
// file://, image decoding, reachability, and opening URLs with the desktop's opener.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
  std::string error;  // empty on success; the failure otherwise ("HTTP/1.1 404 Not Found", ...)
  long status = 0;    // HTTP status, 0 for file:// and transport failures
  std::string body;   // text or bytes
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

  static WebOptions document() { return {kWebDocumentLimit, -1}; }
  static WebOptions picture() { return {kWebPictureLimit, -1}; }
};

// An address read from a document (a fetched or shipped configuration, a promotion list): the
// only kind of address such text may be fetched through. Made only by parse, which accepts
// http: and https: addresses, and file: addresses of a regular, world-readable file whose real
// path (after "..", "." and links) lies inside the bundled or streaming-assets folder. Anything
// else (other schemes, bare paths, control characters, files elsewhere, private files, FIFOs
// and devices) is refused with the reason in *why.
class DocumentUrl {
 public:
  static std::optional<DocumentUrl> parse(std::string_view text, std::string* why = nullptr);
  // As given.
  const std::string& address() const { return address_; }
  // The checked file a file: address reads; empty for a web address.
  const std::string& localPath() const { return localPath_; }

 private:
  DocumentUrl(std::string address, std::string localPath)
      : address_(std::move(address)), localPath_(std::move(localPath)) {}
  std::string address_;
  std::string localPath_;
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
// For the game's own addresses only (its folders, its settings): there is no check and no
// default for the options. Text read from a document goes through DocumentUrl.
std::shared_ptr<WebRequest> webGet(const std::string& url, const WebOptions& options);
// The checked form: a web address is fetched, a file: address reads its checked file.
std::shared_ptr<WebRequest> webGet(const DocumentUrl& url, const WebOptions& options = WebOptions::picture());
// Parses text as a document's address and fetches it; a refused address logs one warning
// "web: address refused (REASON): ADDRESS" and completes (on the main thread, in a later drain)
// with the error "Address refused: REASON".
std::shared_ptr<WebRequest> webGetFromDocument(std::string_view text,
                                               const WebOptions& options = WebOptions::picture());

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
// The largest picture decodeImage gives pixels for, each way (64 MiB of RGBA at most).
inline constexpr int kMaxImageSide = 4096;
// Decodes PNG or JPEG bytes; false with *error on bad data. The picture's size is read from its
// header first: one wider or taller than kMaxImageSide is refused before any pixel is decoded.
// Every picture the game shows comes through here (downloaded, stored, shipped, inside a model).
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
