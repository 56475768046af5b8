// The run's folders and whole-file reads and atomic writes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "build_config.h"
#include "platform/web.h"

namespace ql {

namespace {

// Holds the process-wide folder paths and reads or replaces whole files through POSIX descriptors.
// Both directions retry calls interrupted by a signal and report failure as false plus an optional
// message. A write goes to a temporary file, is synced, and only then takes the target's name.
void setError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string errnoText(int err) { return std::strerror(err); }

bool writeAll(int fd, const char* data, std::size_t size) {
  // write() may accept only part of the data: if 60 of 100 bytes go out, the loop moves on by 60
  // and tries the remaining 40.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

Paths& paths() {
  static Paths p;
  return p;
}

std::string contentPath() {
  const std::string& set = paths().content;
  return set.empty() ? std::string(QUILLON_BINARY_DIR) + "/assets" : set;
}

bool readFile(const std::string& path, std::string& out, std::string* error, std::size_t maxBytes) {
  out.clear();
  // The system would read the name only up to the NUL: a different file.
  if (path.find('\0') != std::string::npos) {
    setError(error, "Cannot open file: the name holds a NUL byte");
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setError(error, "Cannot open file " + path + ": " + errnoText(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    setError(error, "Cannot open file " + path + ": " + errnoText(EISDIR));
    return false;
  }
  const auto tooLarge = [&] {
    ::close(fd);
    out.clear();
    setError(error, "Cannot read file " + path + ": too large (over " + std::to_string(maxBytes) + " bytes)");
    return false;
  };
  if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > maxBytes) return tooLarge();
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      out.clear();
      setError(error, "Cannot read file " + path + ": " + errnoText(err));
      return false;
    }
    if (n == 0) break;
    // Devices and pipes state no size: the cap holds while reading.
    if (static_cast<std::size_t>(n) > maxBytes - out.size()) return tooLarge();
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Writes a temporary file beside the target and renames it over the target, so a reader (or a
// crash) sees either the old or the new contents, never a part. Missing parent folders are made.
bool writeFile(const std::string& path, const std::string& data, std::string* error) {
  namespace fs = std::filesystem;
  static std::atomic<unsigned> counter{0};
  if (path.find('\0') != std::string::npos) {
    setError(error, "Cannot write file: the name holds a NUL byte");
    return false;
  }
  const fs::path target(path);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    setError(error, "Cannot write file " + path + ": " + errnoText(errno));
    return false;
  }
  if (!writeAll(fd, data.data(), data.size()) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    setError(error, "Cannot write file " + path + ": " + errnoText(err));
    return false;
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    setError(error, "Cannot write file " + path + ": " + errnoText(err));
    return false;
  }
  // The rename itself is durable only once the folder is synced.
  const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

bool fileExists(const std::string& path) {
  // stat() follows links, so a link to a regular file counts, while a folder or a dangling link
  // does not.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace ql
