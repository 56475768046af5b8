// Small file helpers for tests.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace ql::test {

// The whole file as bytes; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ql::test
