// libFuzzer target: arbitrary bytes as an input script file on disk, read the way --script reads
// it (a regular file up to its cap). The file reads back whole and then parses or is refused
// with InputScriptError naming the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One file for the run, removed when the fuzzer exits.
  static const struct Scratch {
    std::string path = "/tmp/quillon-script-fuzz-" + std::to_string(::getpid()) + ".txt";
    ~Scratch() { std::remove(path.c_str()); }
  } scratch;
  const std::string& path = scratch.path;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::string back;
  ql::FileReadError why;
  if (!ql::readSmallFile(path, ql::InputScript::kMaxFileBytes, back, &why)) std::abort();
  if (back != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
  try {
    const ql::InputScript script = ql::InputScript::load(path);
    double last = 0;
    for (const ql::InputStep& step : script.steps()) {
      if (step.time < last) std::abort();
      last = step.time;
    }
  } catch (const ql::InputScriptError& e) {
    if (std::string(e.what()).rfind(path + ":", 0) != 0) std::abort();
  }
  return 0;
}
