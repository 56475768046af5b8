// libFuzzer target: arbitrary text as one of the game's data files, chosen by the first byte:
// a level (built into a scene with the game's component loaders), the weapon kinds, or a key
// bindings file (read by a level's Controller). Each either loads or throws ql::DataError
// naming the file; any other exception, crash or undefined behaviour is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/level/level_loader.h"
#include "content/weapons.h"
#include "platform/data.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/web.h"

namespace {

// A content folder of the fuzzer's own, with the bindings file the Controller reads.
const std::string& contentFolder() {
  // Removed when the fuzzer exits.
  static const struct Scratch {
    std::string dir = "/tmp/quillon-level-fuzz-" + std::to_string(::getpid());
    Scratch() {
      std::filesystem::create_directories(dir + "/data");
      ql::paths().content = dir;
    }
    ~Scratch() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } scratch;
  return scratch.dir;
}

// Builds the level text into a fresh scene; false on a DataError, aborts on anything else.
void buildLevel(const std::string& text) {
  static ql::Engine* engine = new ql::Engine();
  engine->registerScene({0, "Fuzz", [&](ql::Scene& scene) {
                           try {
                             quillon::LevelContext level{scene, {}, {}};
                             quillon::loadLevel(scene, ql::parseData(text, "fuzz.toml"), level);
                           } catch (const ql::DataError&) {
                           } catch (...) {
                             std::abort();
                           }
                         }});
  engine->loadSceneNow(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ql::log::ScopedSilence quiet;
  if (size == 0) return 0;
  const std::string& dir = contentFolder();
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: buildLevel(text); break;
    case 1: try { (void)quillon::readWeaponKinds(ql::parseData(text, "weapons.toml"));
      } catch (const ql::DataError&) {}
      break;
    default:
      if (!ql::writeFile(dir + "/data/fuzz_bindings.toml", text)) std::abort();
      buildLevel("[[object]]\nname = 'p'\ncomponents = [{ type = 'Controller', bindings = 'fuzz_bindings.toml' }]\n");
      break;
  }
  return 0;
}
