// GET requests: libcurl transfers and file reads on a small worker pool, completed on the main thread.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "platform/log.h"
#include "platform/runtime.h"
#include "platform/settings.h"
#include "platform/web.h"

namespace ql {

// ---------------------------------------------------------------------------------------------
// WebRequest

void WebRequest::onComplete(std::function<void(const WebResult&)> fn) {
  if (!fn) return;
  // Registering after completion is allowed: the handler runs at once, inside this call, so
  // callers need not hurry to attach one.
  if (result_.done) {
    fn(result_);
    return;
  }
  handlers_.push_back(std::move(fn));
}

// The first completion wins; a later call returns without touching the stored result or running a
// handler again.
void WebRequest::complete(WebResult result) {
  if (result_.done) return;
  // A handler may drop the last outside reference to this request.
  const auto keepAlive = weak_from_this().lock();
  result_ = std::move(result);
  // The flag is set before the handlers run, so a handler that calls onComplete again is answered
  // directly instead of being added to the list being walked.
  result_.done = true;
  auto handlers = std::move(handlers_);
  handlers_.clear();
  for (auto& h : handlers) h(result_);
}

namespace {

constexpr double kDefaultTimeoutSeconds = 15;
constexpr std::size_t kMaxWorkers = 8;

// ---------------------------------------------------------------------------------------------
// Transfers (worker threads)

struct Job {
  std::shared_ptr<WebRequest> request;
  long timeoutMs = 15000;  // 0: none
  std::size_t maxBytes = kWebPictureLimit;
  std::string localPath;  // a checked file to read instead of the address's own path
  // A file read rather than a transfer: the main-thread queue counts it as local work. Set once
  // when the job is submitted.
  MainThreadQueue::Work kind = MainThreadQueue::Work::Remote;
  MainThreadQueue::Work workKind() const;
};

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

std::string lowerScheme(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  // Only a real scheme name counts; "/tmp/a://b" is a path.
  const bool valid = !scheme.empty() && std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                     std::all_of(scheme.begin(), scheme.end(),
                                 [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
  if (!valid) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

// Turns "a%20b" into "a b". A '%' not followed by two hex digits is copied unchanged, so "100%"
// survives, and '+' is not turned into a space.
std::string percentDecode(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool hasControlCharacter(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::string tooLargeError(std::size_t maxBytes) {
  return "Answer too large (over " + std::to_string(maxBytes) + " bytes)";
}

// "file:///a/b" and "file://localhost/a/b" name /a/b.
std::string filePathOf(const std::string& url) {
  std::string rest = url.substr(7);
  if (startsWith(rest, "localhost/")) rest = rest.substr(9);
  return rest;
}

WebResult readLocal(const std::string& path, std::size_t maxBytes) {
  WebResult r;
  std::string error;
  if (readFile(path, r.body, &error, maxBytes)) return r;
  // Addresses built by URL tools escape spaces and the like; try the decoded name too, unless
  // decoding gives a byte no file name should hold (a NUL would cut the name short).
  if (path.find('%') != std::string::npos && error.rfind("Cannot open", 0) == 0) {
    const std::string decoded = percentDecode(path);
    std::string decodedError;
    if (!hasControlCharacter(decoded) && readFile(decoded, r.body, &decodedError, maxBytes)) return r;
    if (decodedError.find("too large") != std::string::npos) error = decodedError;
  }
  r.body.clear();
  r.error = error;
  return r;
}

const char* reasonPhrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

struct Transfer {
  std::string body;
  std::string statusLine;  // of the last response (after redirects)
  std::size_t maxBytes = kWebPictureLimit;
  bool tooLarge = false;
  const std::atomic<bool>* stopping = nullptr;
  const WebRequest* request = nullptr;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  if (n > t->maxBytes - t->body.size()) {
    // Returning less than given makes libcurl stop the transfer.
    t->tooLarge = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// Called for each header line of each response. A redirect brings a new "HTTP/" line that
// overwrites the previous one, leaving the final response's line.
std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * count);
  if (startsWith(line, "HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    t->statusLine = line;
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->stopping->load() || t->request->cancelled() ? 1 : 0;
}

std::string transportError(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT: return "Cannot connect to destination host";
    case CURLE_COULDNT_RESOLVE_HOST: return "Cannot resolve destination host";
    case CURLE_COULDNT_RESOLVE_PROXY: return "Cannot resolve proxy";
    case CURLE_OPERATION_TIMEDOUT: return "Request timeout";
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return "Unable to complete SSL connection";
    case CURLE_TOO_MANY_REDIRECTS: return "Redirect limit exceeded";
    case CURLE_UNSUPPORTED_PROTOCOL: return "Unsupported protocol";
    case CURLE_URL_MALFORMAT: return "Malformed URL";
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return "Received no data";
    case CURLE_ABORTED_BY_CALLBACK: return "Request aborted";
    default: return std::string("Request failed: ") + curl_easy_strerror(code);
  }
}

WebResult fetchHttp(const Job& job, const std::atomic<bool>& stopping) {
  const std::string& url = job.request->url();
  const long timeoutMs = job.timeoutMs;
  WebResult r;
  CURL* curl = curl_easy_init();
  if (!curl) {
    r.error = "Request failed: cannot start a transfer";
    return r;
  }
  Transfer t;
  t.stopping = &stopping;
  t.request = job.request.get();
  t.maxBytes = job.maxBytes;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // A redirect must not turn a web address into a local file read.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // 0 is libcurl's "no time-out" for the whole transfer; connecting keeps libcurl's own limit.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  // A declared length over the cap fails before the body is read.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(job.maxBytes));
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "quillon/1.0");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  r.status = status;
  if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
    r.error = tooLargeError(job.maxBytes);
    return r;
  }
  r.body = std::move(t.body);
  if (code != CURLE_OK) {
    r.error = transportError(code);
    return r;
  }
  if (status >= 400) {
    std::string line = t.statusLine;
    // HTTP/2 status lines carry no reason phrase.
    if (line.empty()) line = "HTTP/1.1 " + std::to_string(status);
    if (std::count(line.begin(), line.end(), ' ') < 2 && *reasonPhrase(status))
      line += std::string(" ") + reasonPhrase(status);
    r.error = line;
  }
  return r;
}

MainThreadQueue::Work Job::workKind() const {
  const std::string scheme = lowerScheme(request->url());
  const bool local = !localPath.empty() || scheme.empty() || scheme == "file";
  return local ? MainThreadQueue::Work::Local : MainThreadQueue::Work::Remote;
}

WebResult perform(const Job& job, const std::atomic<bool>& stopping) {
  const std::string& url = job.request->url();
  if (!job.localPath.empty()) return readLocal(job.localPath, job.maxBytes);
  const std::string scheme = lowerScheme(url);
  if (scheme.empty()) return readLocal(url, job.maxBytes);
  if (scheme == "file") return readLocal(filePathOf(url), job.maxBytes);
  if (scheme == "http" || scheme == "https") return fetchHttp(job, stopping);
  WebResult r;
  r.error = "Unsupported protocol: " + url;
  return r;
}

// ---------------------------------------------------------------------------------------------
// Worker pool: grows to kMaxWorkers while requests wait; the workers stay until shutdown.

class Pool {
 public:
  Pool() {
    // Built first, so destroyed after this pool's workers are joined.
    mainThreadQueue();
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }
  ~Pool() { shutdown(); }

  // Each job counts as work in flight on the main-thread queue from here until its completion is
  // posted (or it is abandoned at shutdown).
  void submit(Job job) {
    job.kind = job.workKind();
    mainThreadQueue().beginWork(job.kind);
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
    if (queue_.size() > idle_ && workers_.size() < kMaxWorkers) workers_.emplace_back([this] { run(); });
    wake_.notify_one();
  }

  // Aborts running transfers, drops waiting ones and joins every worker. Abandoned requests
  // never complete: their waiters belong to the app being shut down.
  void shutdown() {
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (const Job& job : queue_) mainThreadQueue().endWork(job.kind);
      queue_.clear();
      workers.swap(workers_);
    }
    wake_.notify_all();
    for (auto& w : workers) w.join();
    std::lock_guard lock(mutex_);
    stopping_ = false;
    idle_ = 0;
  }

 private:
  void run() {
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        wake_.wait(lock, [this] { return stopping_.load() || !queue_.empty(); });
        --idle_;
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      const MainThreadQueue::Work kind = job.kind;
      if (job.request->cancelled()) {
        mainThreadQueue().endWork(kind);
        continue;
      }
      WebResult result = perform(job, stopping_);
      // The completion is posted and the work ended in one step: a frame that finds the
      // queue empty and no work in flight must never miss a completion still on its way.
      if (!stopping_ && !job.request->cancelled())
        mainThreadQueue().finishWork([request = std::move(job.request),
                                      result = std::move(result)]() mutable { request->complete(std::move(result)); },
                                     kind);
      else mainThreadQueue().endWork(kind);
      if (stopping_) return;
    }
  }

  // Guards the queue, the worker list and idle_. stopping_ is atomic because transfers and run
  // also read it without the lock.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  std::atomic<bool> stopping_{false};
};

Pool& pool() {
  static Pool p;
  return p;
}

// 0 means no time-out; a negative or non-number setting falls back to the default.
long timeoutMilliseconds(double seconds) {
  if (seconds < 0 || std::isnan(seconds)) {
    seconds = settings().getDouble("web_timeout_seconds", kDefaultTimeoutSeconds);
    if (!std::isfinite(seconds) || seconds < 0) seconds = kDefaultTimeoutSeconds;
  }
  if (seconds == 0 || std::isinf(seconds)) return 0;
  return std::max(1L, static_cast<long>(std::min(seconds, 86400.0) * 1000.0));
}

bool isInside(const std::filesystem::path& path, const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::canonical(folder, ec);
  if (ec) return false;
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  return true;
}

// The file a document's file: address may have read: its real path inside the bundled or
// streaming-assets folder, a regular file anyone may read. Empty with *why when the address is
// refused.
std::string allowedLocalPath(const std::string& url, std::string* why) {
  std::string path = filePathOf(url);
  if (path.find('%') != std::string::npos) path = percentDecode(path);
  if (path.empty() || path.front() != '/' || hasControlCharacter(path)) {
    *why = "not a plain absolute file name";
    return {};
  }
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  // A missing file is refused the same way as one outside: nothing says which it was.
  if (ec || !(isInside(real, paths().bundledAssets) || isInside(real, paths().streamingAssets))) {
    *why = "outside the bundled and streaming-assets folders";
    return {};
  }
  // Shipped files are plain files anyone may read; a private key, a FIFO or a device is not one.
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return {};
  }
  if ((st.st_mode & S_IROTH) == 0) {
    *why = "a private file";
    return {};
  }
  return real.string();
}

}  // namespace

std::string addressForLog(const std::string& url) {
  std::string out = url.substr(0, url.find_first_of("?#"));
  // "scheme://user:secret@host/..." loses its user part.
  if (const auto start = out.find("://"); start != std::string::npos) {
    const auto hostEnd = out.find('/', start + 3);
    const auto at = out.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
    if (at != std::string::npos && at > start) out.erase(start + 3, at - start - 2);
  }
  if (hasControlCharacter(out)) return "(address with control characters)";
  return out;
}

std::optional<DocumentUrl> DocumentUrl::parse(std::string_view text, std::string* why) {
  std::string reason;
  const std::string url(text);
  const auto refuse = [&](std::string r) -> std::optional<DocumentUrl> {
    if (why) *why = std::move(r);
    return std::nullopt;
  };
  if (hasControlCharacter(url) || hasControlCharacter(percentDecode(url)))
    return refuse("control characters in the address");
  const std::string scheme = lowerScheme(url);
  if (scheme == "http" || scheme == "https") return DocumentUrl(url, {});
  if (scheme != "file") return refuse("only http:, https: and file: addresses of the game's folders are fetched");
  std::string local = allowedLocalPath(url, &reason);
  if (local.empty()) return refuse(std::move(reason));
  return DocumentUrl(url, std::move(local));
}

std::shared_ptr<WebRequest> webGet(const std::string& url, const WebOptions& options) {
  auto request = std::make_shared<WebRequest>(url);
  // Settings are read here, on the caller's thread; workers never touch them.
  pool().submit(Job{request, timeoutMilliseconds(options.timeoutSeconds), options.maxBytes, {}});
  return request;
}

std::shared_ptr<WebRequest> webGet(const DocumentUrl& url, const WebOptions& options) {
  auto request = std::make_shared<WebRequest>(url.address());
  Job job{request, timeoutMilliseconds(options.timeoutSeconds), options.maxBytes, url.localPath()};
  pool().submit(std::move(job));
  return request;
}

std::shared_ptr<WebRequest> webGetFromDocument(std::string_view text, const WebOptions& options) {
  std::string why;
  if (auto url = DocumentUrl::parse(text, &why)) return webGet(*url, options);
  auto request = std::make_shared<WebRequest>(std::string(text));
  log::warning("web: address refused (" + why + "): " + addressForLog(std::string(text)));
  WebResult refused;
  refused.error = "Address refused: " + why;
  // Completes like any other request: on the main thread, in a later drain.
  postToMainThread([request, refused = std::move(refused)]() mutable { request->complete(std::move(refused)); });
  return request;
}

void webShutdown() { pool().shutdown(); }

}  // namespace ql
