// Reading a small file whole, safely: the one way to read a file named from outside (a command
// line, the data folder, a model's folder) when it is expected to be small.
#pragma once

#include <cstddef>
#include <string>

namespace ql {

// Why a read was refused. `reason` is a short phrase for after "PATH: cannot read ...: "
// ("no such file", "it is a folder", "not a regular file", "larger than 1 MiB", or the system's
// error text); `missing` tells a file that is not there from one that is there but bad.
struct FileReadError {
  bool missing = false;
  std::string reason;
};

// Reads the regular file at `path` into `out`, at most `cap` bytes. The file is opened without
// blocking, so a FIFO in its place cannot hold the caller; anything but a regular file (a
// folder, a device, a pipe, a socket) is refused, as is a file over the cap, even one that grows
// past it while being read. On failure `out` is empty and `why` (when given) says why.
bool readSmallFile(const std::string& path, std::size_t cap, std::string& out, FileReadError* why = nullptr);

// Standard input, read to its end but at most `cap` bytes (it may be a pipe, so no kind check).
bool readSmallStandardInput(std::size_t cap, std::string& out, FileReadError* why = nullptr);

// "1 MiB", "64 KiB", "1000 bytes": a cap as the error texts name it.
std::string byteSizeText(std::size_t bytes);

}  // namespace ql
