// Real disk conditions for tests: a folder that cannot be written and a tiny disk that fills up.
// Root ignores file modes, so for root the folder is made read-only by a read-only bind mount and
// the tiny disk is a small tmpfs; both are mounted in a mount namespace of the test process's own
// where the system allows one (they vanish with the process even after a crash). Where the
// condition cannot be made, available() is false and the test skips.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace ql::test {

// Moves this process into a private mount namespace once; false where that is not allowed (the
// mounts are then made, and removed, in the shared one).
inline bool privateMounts() {
  static const bool done = [] {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return done;
}

// The folder (and the files in it) cannot be written while this object lives.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    if (::geteuid() != 0) {
      // A plain user is held back by the modes.
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove, ec);
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_write, std::filesystem::perm_options::remove,
                                   ec);
      byModes_ = available_ = !ec;
      return;
    }
    privateMounts();
    const std::string f = folder_.string();
    if (::mount(f.c_str(), f.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
    mounted_ = true;
    available_ = ::mount(nullptr, f.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~ReadOnlyFolder() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    if (byModes_) {
      std::error_code ec;
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                   ec);
      for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ec);
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  bool available() const { return available_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  bool byModes_ = false;
  bool available_ = false;
};

// A tmpfs of the given size on folder (which must exist) while this object lives.
class TinyDisk {
 public:
  TinyDisk(std::filesystem::path folder, std::size_t bytes) : folder_(std::move(folder)) {
    privateMounts();
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    available_ = ::mount("quillon-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  ~TinyDisk() {
    if (available_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  bool available() const { return available_; }

 private:
  std::filesystem::path folder_;
  bool available_ = false;
};

}  // namespace ql::test
