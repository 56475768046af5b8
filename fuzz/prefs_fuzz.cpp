// Fuzz target: arbitrary bytes as a preference store file (and its write-ahead log), then opened and used.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/prefs.h"

namespace {

const std::string& folder() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/quillon-prefs-fuzz-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    return std::string(pattern);
  }();
  return dir;
}

void put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

void removeStore(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal", ".corrupt-1", ".corrupt-1-wal"})
    std::remove((path + suffix).c_str());
}

}  // namespace

// The first byte chooses the layout: odd puts the second half of the rest into the write-ahead
// log, so damaged logs are tried as well as damaged store files.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = folder() + "/prefs.sqlite";
  removeStore(path);
  if (size > 0 && (data[0] & 1)) {
    const std::size_t half = (size - 1) / 2;
    put(path, data + 1, half);
    put(path + "-wal", data + 1 + half, size - 1 - half);
  } else {
    put(path, data, size);
  }
  {
    ql::Prefs p;
    p.open(path);
    (void)p.getInt("Coins", 1);
    (void)p.getFloat("Volume", 1);
    (void)p.getString("GameId", "x");
    p.setInt("Coins", 5);
    p.setString("GameId", "zeb");
    if (p.getInt("Coins") != 5 || p.getString("GameId") != "zeb") std::abort();
    p.deleteKey("Coins");
  }
  removeStore(path);
  return 0;
}
