// libFuzzer target: arbitrary text as an address read from a document, and as the address the
// two product-name functions take apart. An accepted address is a web address or a checked
// regular file inside the game's folders; every refusal gives a reason; a product name is a
// slash-free part of the address, and one judged safe could only name a file inside the cache.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "houseads/mini_add_icon.h"
#include "platform/web.h"
#include "sdk/state.h"
#include "startup/quillon_ads.h"

using namespace quillon;

namespace {

// A streaming folder with a shipped file, a private one and a link out, made once.
const std::string& folder() {
  static const std::string root = [] {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path() / ("quillon-document-url-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(base / "streaming" / "sub");
    fs::create_directories(base / "outside");
    for (const char* name : {"streaming/a.png", "streaming/sub/b.png", "streaming/private.png", "outside/secret.png"})
      ql::writeFile((base / name).string(), "x");
    ::chmod((base / "streaming/private.png").c_str(), 0600);
    std::error_code ec;
    fs::create_symlink(base / "outside/secret.png", base / "streaming/out.png", ec);
    ql::paths().streamingAssets = (base / "streaming").string();
    ql::paths().bundledAssets = (base / "bundled").string();
    return (base / "streaming").string();
  }();
  return root;
}

bool hasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

// The fuzzer's process owns the ad and configuration state for its whole run.
static const quillon::sdk::StateOwner kStateOwner;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& streaming = folder();
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The input as given, and as a name inside the streaming folder (how plain names are fetched).
  for (const std::string& address : {text, "file://" + streaming + "/" + text}) {
    std::string why;
    const auto url = ql::DocumentUrl::parse(address, &why);
    if (!url) {
      if (why.empty()) std::abort();
      continue;
    }
    if (url->address() != address || hasControl(address)) std::abort();
    const std::string& local = url->localPath();
    if (local.empty()) {
      const std::string scheme = address.substr(0, address.find(':'));
      std::string lower;
      for (char c : scheme) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (lower != "http" && lower != "https") std::abort();
    } else {
      // Inside the folder, resolved, a world-readable regular file.
      if (local.rfind(streaming + "/", 0) != 0 || local.find("/../") != std::string::npos) std::abort();
      struct stat st {};
      if (::lstat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IROTH) == 0) std::abort();
    }
  }

  // Product names: the last segment without its extension, never holding a separator.
  if (const auto name = QuillonAds::GetProductName(text)) {
    if (name->find('/') != std::string::npos || text.find(*name) == std::string::npos) std::abort();
    const auto view = QuillonAds::productNameOf(text);
    if (!view || *view != *name) std::abort();
    if (QuillonAds::isSafeProductName(*name)) {
      if (name->find("..") != std::string::npos || name->front() == '.' || name->front() == '-' || hasControl(*name))
        std::abort();
      // As a cache file it stays one name inside the folder.
      const std::filesystem::path p = std::filesystem::path("/cache") / (*name + ".png");
      if (p.lexically_normal().parent_path() != "/cache") std::abort();
    }
  }
  const std::string icon = MiniADdIcon_script::GetProductName(text);
  if (text.find(icon) == std::string::npos) std::abort();
  if (text.find('/') != std::string::npos && text.find('.') != std::string::npos && icon.find('/') != std::string::npos)
    std::abort();
  return 0;
}
