// The GIF icon cache: records, their files, the loader and the description file.
#include "houseads/my_gif.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "houseads/promo_cache.h"
#include "houseads/uni_gif_image.h"
#include "platform/gif.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"

ql::Instance<MyGifHandler> MyGifHandler::instance;

namespace {

constexpr int kMaxDescribedFrames = 1000;
constexpr int kMaxDescribedSide = 4096;

bool parseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool parseDelay(std::string_view s, float& out) {
  std::string text(s);
  for (char& c : text)
    if (c == ',') c = '.';
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out) && out >= 0;
}

ql::TexturePtr textureFromFile(const std::string& path) {
  std::string bytes;
  if (!ql::readFile(path, bytes)) return nullptr;
  return ql::Texture::fromBytes(bytes);
}

std::optional<GifDescription> readDescription(const std::string& product) {
  const auto path = gifCacheFile(product, -1);
  std::string text;
  if (!path || !ql::readFile(*path, text)) return std::nullopt;
  std::string error;
  auto d = parseGifDescription(text, &error);
  if (!d) ql::log::warning("GIF description " + *path + ": " + error);
  return d;
}

}  // namespace

std::optional<std::string> gifCacheFile(const std::string& product, int frame) {
  return promo::cacheFile(product, frame < 0 ? std::string(MyGifManager::Key) + ".txt"
                                             : std::string(MyGifManager::Key) + std::to_string(frame) +
                                                   MyGifManager::TextureExtention);
}

std::optional<GifDescription> parseGifDescription(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<GifDescription> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  if (lines.size() < 5) return fail("fewer than five header lines");
  GifDescription d;
  d.name = std::string(lines[0]);
  if (!parseInt(lines[1], d.id)) return fail("line 2 (id) is not a decimal integer");
  if (!parseInt(lines[2], d.frameCount) || d.frameCount < 0 || d.frameCount > kMaxDescribedFrames)
    return fail("line 3 (frame count) is not a decimal integer from 0 to 1000");
  if (!parseInt(lines[3], d.width) || d.width < 1 || d.width > kMaxDescribedSide)
    return fail("line 4 (width) is not a decimal integer from 1 to 4096");
  if (!parseInt(lines[4], d.height) || d.height < 1 || d.height > kMaxDescribedSide)
    return fail("line 5 (height) is not a decimal integer from 1 to 4096");
  for (std::size_t i = 5; i < lines.size() && d.delays.size() < static_cast<std::size_t>(d.frameCount); ++i) {
    float delay = 0;
    if (!parseDelay(lines[i], delay)) return fail(fmt::format("line {} (a delay) is not a number", i + 1));
    d.delays.push_back(delay);
  }
  return d;
}

std::string formatGifDescription(const GifDescription& d) {
  std::string text = fmt::format("{}\n{}\n{}\n{}\n{}", d.name, d.id, d.frameCount, d.width, d.height);
  for (float delay : d.delays) text += fmt::format("\n{}", delay);
  return text;
}

// ---------------------------------------------------------------------------------------------
// MyGifManager and MyGifs

MyGifManager::MyGifManager(std::string name, int id, std::vector<GifTexture> frames, int loopcount, int width,
                           int height)
    : Name(std::move(name)), ID(id), MyGif(std::move(frames)), LoopCount(loopcount), Width(width), Height(height) {
  int counter = 0;
  for (const GifTexture& frame : MyGif) {
    const auto path = gifCacheFile(Name, counter);
    if (!path) return;  // a name that may not name a file: nothing is written
    if (ql::fileExists(*path) || !frame.texture) continue;
    ql::Image image;
    image.width = frame.texture->width();
    image.height = frame.texture->height();
    image.rgba = frame.texture->pixels();
    std::string png, error;
    if (!ql::encodePng(image, png) || !ql::writeFile(*path, png, &error)) {
      ql::log::warning("GIF frame not stored: " + *path + (error.empty() ? "" : ": " + error));
      return;
    }
    ++counter;
  }
  const auto descriptionPath = gifCacheFile(Name, -1);
  if (!ql::fileExists(*descriptionPath)) {
    GifDescription d{Name, ID, LoopCount, Width, Height, {}};
    for (const GifTexture& frame : MyGif) d.delays.push_back(frame.delay);
    std::string error;
    if (!ql::writeFile(*descriptionPath, formatGifDescription(d), &error))
      ql::log::warning("GIF description not stored: " + error);
  }
}

void MyGifs::AddGif(const std::string& name, int id, std::vector<GifTexture> mygif, int loopcount, int width,
                    int height) {
  allGifs.push_back(std::make_shared<MyGifManager>(name, id, std::move(mygif), loopcount, width, height));
}

bool MyGifs::Exists(const std::string& url) const {
  for (const MyGifPtr& g : allGifs)
    if (g->Name == url) return true;
  const auto path = gifCacheFile(url, 0);
  return path && ql::fileExists(*path);
}

MyGifPtr MyGifs::Get(const std::string& url) {
  for (const MyGifPtr& g : allGifs)
    if (g->Name == url) {
      ql::print("called");
      return g;
    }
  const auto d = readDescription(url);
  if (!d) return nullptr;
  std::vector<GifTexture> frames;
  for (int n = 0; n < d->frameCount; ++n) {
    const auto path = gifCacheFile(url, n);
    if (!path || !ql::fileExists(*path)) continue;
    ql::TexturePtr texture = textureFromFile(*path);
    if (!texture) continue;
    const std::size_t line = frames.size();
    frames.push_back({texture, line < d->delays.size() ? d->delays[line] : 0.0f});
  }
  AddGif(d->name, d->id, std::move(frames), d->frameCount, d->width, d->height);
  return allGifs.back();
}

// ---------------------------------------------------------------------------------------------
// MyGifHandler

void MyGifHandler::awake() {
  instance = this;
  LastGifCalledForDisplay.reset();
  engine().dontDestroyOnLoad(gameObject());
}

void MyGifHandler::start() { LoadNSaveAll(QuillonAds::arlistgif); }

void MyGifHandler::LoadNSaveAll(std::vector<std::string> listOfAll) { startRoutine(loader(std::move(listOfAll))); }

bool MyGifHandler::ExistInArray(const std::string& PackageName) const { return GetFromArray(PackageName) != nullptr; }

bool MyGifHandler::ExistInPersistantData(const std::string& PackageName) const {
  const auto path = gifCacheFile(PackageName, 0);
  return path && ql::fileExists(*path);
}

MyGifPtr MyGifHandler::GetFromArray(const std::string& PackageName) const {
  for (const MyGifPtr& g : Gifs.allGifs)
    if (g->Name == PackageName) return g;
  return nullptr;
}

MyGifPtr MyGifHandler::GetRandomGif() const {
  if (Gifs.allGifs.empty()) return nullptr;
  return Gifs.allGifs[static_cast<std::size_t>(ql::random().range(0, static_cast<int>(Gifs.allGifs.size())))];
}

MyGifPtr MyGifHandler::GetRandomGif(UniGifImage* uniGifCalled) {
  if (Gifs.allGifs.empty()) {
    LastGifCalledForDisplay = uniGifCalled;
    return nullptr;
  }
  return GetRandomGif();
}

ql::Routine MyGifHandler::loader(std::vector<std::string> list) {
  for (std::size_t index = 0; index < list.size();) {
    const std::string& url = list[index];
    const std::string product = QuillonAds::GetProductName(url).value_or(url);
    UniGifImage* waiting = LastGifCalledForDisplay.get();
    if (waiting && waiting->gameObject().activeInHierarchy() && !IsEmpty()) waiting->DisplayMyGif(GetRandomGif());
    if (ExistInArray(product)) {
      co_await ql::NextFrame{};
      ++index;
    } else if (ExistInPersistantData(product)) {
      if (IsLoadingAnyFromPersistance) {
        co_await ql::NextFrame{};
        continue;
      }
      IsLoadingAnyFromPersistance = true;
      SaveInListFromPersistantData(product);
      ++index;
    } else {
      if (IsLoadingAnyFromOuterSpace) {
        co_await ql::NextFrame{};
        continue;
      }
      ql::print("get call from outer space");
      IsLoadingAnyFromOuterSpace = true;
      GetFromOuterSpace(url);
      ++index;
    }
  }
}

void MyGifHandler::SaveInListFromPersistantData(const std::string& PackageName) {
  std::optional<GifDescription> d;
  if (ExistInPersistantData(PackageName)) d = readDescription(PackageName);
  if (!d) {
    // A missing or unreadable description: nothing to load; the loader goes on.
    IsLoadingAnyFromPersistance = false;
    return;
  }
  const auto path = gifCacheFile(PackageName, -1);
  startRoutine(SetTextureTo(*path, std::move(*d)));
}

ql::Routine MyGifHandler::SetTextureTo(std::string fullPath, GifDescription d) {
  (void)fullPath;
  std::vector<GifTexture> frames;
  for (int n = 0; n < d.frameCount; ++n) {
    const auto path = gifCacheFile(d.name, n);
    if (path && ql::fileExists(*path)) {
      if (ql::TexturePtr texture = textureFromFile(*path)) {
        const std::size_t line = frames.size();
        frames.push_back({texture, line < d.delays.size() ? d.delays[line] : 0.0f});
      }
    }
    co_await ql::NextFrame{};
  }
  Gifs.AddGif(d.name, d.id, std::move(frames), d.frameCount, d.width, d.height);
  IsLoadingAnyFromPersistance = false;
}

void MyGifHandler::GetFromOuterSpace(const std::string& uRL) { startRoutine(download(uRL)); }

ql::Routine MyGifHandler::download(std::string url) {
  if (url.empty()) {
    ql::log::error("URL is nothing.");
    IsLoadingAnyFromOuterSpace = false;
    co_return;
  }
  // Any address with a scheme (http, https and the bundled file:// ones) is used as it is; only a
  // plain name is a file of the streaming-assets folder. Either way it passes the document check.
  const bool hasScheme = url.rfind("http", 0) == 0 || url.find("://") != std::string::npos;
  const std::string address = hasScheme ? url : "file://" + ql::streamingAssetsPath() + "/" + url;
  auto request = ql::webGetFromDocument(address);
  const ql::WebResult& result = co_await ql::WaitForRequest(request);
  if (result.ok()) {
    ql::gif::Animation animation;
    std::string error;
    if (ql::gif::decode(result.body, animation, &error)) {
      std::vector<GifTexture> frames;
      for (ql::gif::Frame& f : animation.frames)
        frames.push_back({ql::Texture::fromImage(std::move(f.image)), static_cast<float>(f.delay)});
      const int count = static_cast<int>(frames.size());
      const std::string product = QuillonAds::GetProductName(url).value_or(url);
      if (promo::cacheFile(product, "")) Gifs.AddGif(product, 0, std::move(frames), count, animation.width, animation.height);
    } else {
      ql::log::error("Gif texture get error.");
      ql::log::warning(url + ": " + error);
    }
  } else {
    ql::log::error("File load error.\n" + result.error);
  }
  IsLoadingAnyFromOuterSpace = false;
}
