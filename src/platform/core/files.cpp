// Capped whole-file reads of regular files.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ql {

namespace {

// Reads a file or standard input whole into a string, up to a cap the caller sets. Both readers
// clear the output and share one read loop; the file reader first checks the name and the opened
// file's type and size. Each failure passes through one helper that empties the output, so no
// partial content is left, and fills in the reason if the caller asked for it.
bool refuse(std::string& out, FileReadError* why, std::string reason, bool missing = false) {
  out.clear();
  if (why) {
    why->missing = missing;
    why->reason = std::move(reason);
  }
  return false;
}

// Reads fd to its end; stops with an error once more than cap bytes came.
bool readCapped(int fd, std::size_t cap, std::string& out, FileReadError* why) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return refuse(out, why, std::strerror(errno));
    }
    if (n == 0) return true;
    // out starts empty and never grows past cap, so the subtraction cannot wrap. Exactly cap bytes
    // pass: with cap 100 and 90 read, 10 more fit and 11 are refused.
    if (static_cast<std::size_t>(n) > cap - out.size()) return refuse(out, why, "larger than " + byteSizeText(cap));
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string byteSizeText(std::size_t bytes) {
  // Larger units are used just for exact multiples, so no limit is rounded: 2048 is "2 KiB", 1536
  // stays "1536 bytes".
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

bool readSmallFile(const std::string& path, std::size_t cap, std::string& out, FileReadError* why) {
  out.clear();
  if (path.empty()) return refuse(out, why, "no file named", true);
  // The system would read the name only up to the NUL: a different file.
  if (path.find('\0') != std::string::npos) return refuse(out, why, "the name holds a NUL byte");
  // Without O_NONBLOCK, opening a pipe that has no writer would hang before the type check below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR) return refuse(out, why, "no such file", true);
    return refuse(out, why, std::strerror(err));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return refuse(out, why, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return refuse(out, why, "it is a folder");
  if (!S_ISREG(st.st_mode)) return refuse(out, why, "not a regular file");
  // An early refusal by the stated size; readCapped still counts, as the file can grow meanwhile.
  if (static_cast<std::uintmax_t>(st.st_size) > cap) return refuse(out, why, "larger than " + byteSizeText(cap));
  out.reserve(static_cast<std::size_t>(st.st_size));
  return readCapped(fd, cap, out, why);
}

bool readSmallStandardInput(std::size_t cap, std::string& out, FileReadError* why) {
  out.clear();
  return readCapped(STDIN_FILENO, cap, out, why);
}

}  // namespace ql
