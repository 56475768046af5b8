// The GIF icon cache: records, their files, the loader and the description file.
#include "houseads/my_gif.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "houseads/promo_cache.h"
#include "houseads/uni_gif_image.h"
#include "platform/gif.h"
#include "platform/web.h"
#include "startup/quillon_ads.h"

namespace quillon {

// Keeps the promotion GIFs in memory and on disk. The handler's loader routine walks the
// configured list and, for each product, skips it if held, reads its frame files if stored, or
// downloads it. A download is decoded and written on a worker thread, and its textures are made
// back on the main thread. Two flags allow one disk load and one download at a time. The
// description file is written after all frames, so its presence marks a complete GIF.
ql::Instance<MyGifHandler> MyGifHandler::instance;

namespace {

// Limits on what a description file may claim, so a damaged one cannot ask for endless frames. The
// error texts in parseGifDescription() repeat both numbers and must change with them.
constexpr int kMaxDescribedFrames = 1000;
constexpr int kMaxDescribedSide = 4096;

// The whole text has to be the number: "12" passes, while "12 ", "+12" and a value too large for
// int fail.
bool parseInt(std::string_view s, int& out) {
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Accepts a comma as the decimal sign, so "0,1" reads as 0.1. The finite check is needed because
// from_chars also accepts "inf" and "nan".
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

// A missing file gives an empty result silently, a malformed one gives it with a warning.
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

// A negative frame names the description, 0 and up a frame picture. The result is empty when
// promo::cacheFile() gives no path for the product, so callers test it before use.
std::optional<std::string> gifCacheFile(const std::string& product, int frame) {
  return promo::cacheFile(
      product, frame < 0 ? std::string(MyGifManager::Key) + ".txt"
                         : std::string(MyGifManager::Key) + std::to_string(frame) + MyGifManager::TextureExtention);
}

std::optional<GifDescription> parseGifDescription(std::string_view text, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<GifDescription> {
    if (error) *error = why;
    return std::nullopt;
  };
  std::vector<std::string_view> lines;
  // Splits at each newline and keeps the piece after the last one, so a text ending in a newline
  // yields a final empty line.
  for (std::size_t start = 0;;) {
    const std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    // Allows for files with CRLF line ends.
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

// Writes the layout parseGifDescription() reads. There is no newline at the end: with fewer delays
// than frames the parser would take the empty last line for a bad delay.
std::string formatGifDescription(const GifDescription& d) {
  std::string text = fmt::format("{}\n{}\n{}\n{}\n{}", d.name, d.id, d.frameCount, d.width, d.height);
  for (float delay : d.delays) text += fmt::format("\n{}", delay);
  return text;
}

// ---------------------------------------------------------------------------------------------
// MyGifManager and MyGifs

bool storeGifFiles(const std::string& folder, const std::string& product, const GifDescription& description,
                   const std::vector<GifFrameImage>& frames, std::string* error) {
  const std::string stem = folder + "/" + product + MyGifManager::Key;
  const std::string descriptionPath = stem + ".txt";
  if (ql::fileExists(descriptionPath)) return true;  // stored: never replaced
  // Frames left by a run cut short are written again, so they all belong to this GIF.
  int counter = 0;
  for (const GifFrameImage& frame : frames) {
    const std::string path = stem + std::to_string(counter++) + MyGifManager::TextureExtention;
    std::string png;
    if (!frame.image || !ql::encodePng(*frame.image, png)) {
      if (error) *error = "frame " + std::to_string(counter - 1) + " cannot be encoded";
      return false;
    }
    // Stopping here leaves frames without a description, so the GIF does not count as stored and a
    // later call writes it again.
    if (!ql::writeFile(path, png, error)) return false;
  }
  // Must stay last. The check at the top and the existence tests rely on the description, so
  // writing it earlier would make a half-written GIF look complete.
  return ql::writeFile(descriptionPath, formatGifDescription(description), error);
}

int clearStaleGifTemporaries(const std::string& folder) {
  namespace fs = std::filesystem;
  // Files of the running process are kept, as they may still be in use. The closing dash matters:
  // process 12 looks for ".tmp-12-", which does not match ".tmp-123-".
  const std::string own = ".tmp-" + std::to_string(::getpid()) + "-";
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const auto tmp = name.find(".tmp-");
    // Only names that also carry the GIF key are removed; other temporaries in the folder stay.
    if (tmp == std::string::npos || name.find(MyGifManager::Key) == std::string::npos ||
        name.find(own) != std::string::npos)
      continue;
    std::error_code removeError;
    if (it->is_regular_file(removeError) && fs::remove(it->path(), removeError)) ++removed;
  }
  return removed;
}

MyGifManager::MyGifManager(std::string name, int id, std::vector<GifTexture> frames, int loopcount, int width,
                           int height)
    : Name(std::move(name)), ID(id), MyGif(std::move(frames)), LoopCount(loopcount), Width(width), Height(height) {
  // A name that may not name a file: nothing is written.
  if (!gifCacheFile(Name, -1)) return;
  // GIFs read back from disk come through this constructor too; returning here saves them the
  // pixel copies and the encoding.
  if (ql::fileExists(*gifCacheFile(Name, -1))) return;
  std::vector<ql::Image> images;
  images.reserve(MyGif.size());
  // LoopCount goes into the frame count field, so callers must pass the number of frames; a
  // smaller value would make later loads stop early.
  GifDescription d{Name, ID, LoopCount, Width, Height, {}};
  for (const GifTexture& frame : MyGif) {
    ql::Image& image = images.emplace_back();
    if (frame.texture) {
      image.width = frame.texture->width();
      image.height = frame.texture->height();
      image.rgba = frame.texture->pixels();
    }
    d.delays.push_back(frame.delay);
  }
  std::vector<GifFrameImage> toStore;
  // Pointers into images are taken only once that vector is complete, so no growth can invalidate
  // them.
  for (std::size_t i = 0; i < images.size(); ++i) toStore.push_back({&images[i], MyGif[i].delay});
  std::string error;
  if (!storeGifFiles(ql::persistentDataPath(), Name, d, toStore, &error))
    ql::log::warning("GIF not stored: " + Name + ": " + error);
}

void MyGifs::AddGif(const std::string& name, int id, std::vector<GifTexture> mygif, int loopcount, int width,
                    int height) {
  // Constructing the record also writes its files when the product has no description on disk.
  allGifs.push_back(std::make_shared<MyGifManager>(name, id, std::move(mygif), loopcount, width, height));
}

bool MyGifs::Exists(const std::string& url) const {
  for (const MyGifPtr& g : allGifs)
    if (g->Name == url) return true;
  const auto path = gifCacheFile(url, 0);
  const auto description = gifCacheFile(url, -1);
  // Frame 0 is required besides the description, so a stored GIF without frames does not count as
  // existing.
  return path && description && ql::fileExists(*path) && ql::fileExists(*description);
}

// Returns the record in memory or else reads all the frames in this one call, unlike
// SetTextureTo(), which spreads them over frames. Null means there is no usable description.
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
    // A missing or undecodable frame is left out and the rest of the GIF is still used.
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

std::function<void()> MyGifHandler::beforeDecoding;

// Destroying a std::thread that is still joinable ends the program, so this waits for the worker,
// even in the middle of decoding.
MyGifHandler::~MyGifHandler() {
  if (worker_.joinable()) worker_.join();
}

void MyGifHandler::awake() {
  instance = this;
  LastGifCalledForDisplay.reset();
  engine().dontDestroyOnLoad(gameObject());
  if (const int removed = clearStaleGifTemporaries(ql::persistentDataPath()))
    ql::log::info(fmt::format("GIF cache: removed {} unfinished file(s) of an earlier run", removed));
}

void MyGifHandler::start() { LoadNSaveAll(QuillonAds::arlistgif); }

// The routine owns its copy of the list, so later changes to the configuration do not disturb the
// walk.
void MyGifHandler::LoadNSaveAll(std::vector<std::string> listOfAll) { startRoutine(loader(std::move(listOfAll))); }

bool MyGifHandler::ExistInArray(const std::string& PackageName) const { return GetFromArray(PackageName) != nullptr; }

bool MyGifHandler::ExistInPersistantData(const std::string& PackageName) const {
  const auto path = gifCacheFile(PackageName, 0);
  const auto description = gifCacheFile(PackageName, -1);
  return path && description && ql::fileExists(*path) && ql::fileExists(*description);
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
    // Remembers who asked while nothing was loaded, so that loader() can serve it later. Only the
    // latest caller is kept.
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
    // Serves the remembered view once a GIF is held, provided the view still exists and is active.
    if (waiting && waiting->gameObject().activeInHierarchy() && !IsEmpty()) waiting->DisplayMyGif(GetRandomGif());
    if (ExistInArray(product)) {
      co_await ql::NextFrame{};
      ++index;
    } else if (ExistInPersistantData(product)) {
      // The index stays put while the flag is set, so the same entry is examined afresh next
      // frame. A product listed twice thus waits for its first load and is then found in memory.
      if (IsLoadingAnyFromPersistance) {
        co_await ql::NextFrame{};
        continue;
      }
      IsLoadingAnyFromPersistance = true;
      SaveInListFromPersistantData(product);
      // Moves on without waiting for the load, so a download for the next entry can run beside it.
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
  // The flag was set by loader() and has to be cleared here too, or the next stored entry would
  // wait forever.
  if (!d) {
    // A missing or unreadable description: nothing to load; the loader goes on.
    IsLoadingAnyFromPersistance = false;
    return;
  }
  startRoutine(SetTextureTo(PackageName, std::move(*d)));
}

// The frame files are the package's (PackageName_gif_N.png), whatever name the description holds.
ql::Routine MyGifHandler::SetTextureTo(std::string PackageName, GifDescription d) {
  std::vector<GifTexture> frames;
  for (int n = 0; n < d.frameCount; ++n) {
    const auto path = gifCacheFile(PackageName, n);
    if (path && ql::fileExists(*path)) {
      if (ql::TexturePtr texture = textureFromFile(*path)) {
        const std::size_t line = frames.size();
        frames.push_back({texture, line < d.delays.size() ? d.delays[line] : 0.0f});
      }
    }
    // One file per frame spreads the reading and decoding out, so a long GIF does not stall a
    // single frame.
    co_await ql::NextFrame{};
  }
  // Published only after the last frame is read, so GetRandomGif() cannot hand out a partly loaded
  // GIF. The flag is cleared after that, when the loader can already find the record.
  Gifs.AddGif(d.name, d.id, std::move(frames), d.frameCount, d.width, d.height);
  IsLoadingAnyFromPersistance = false;
}

void MyGifHandler::GetFromOuterSpace(const std::string& uRL) { startRoutine(download(uRL)); }

ql::Routine MyGifHandler::download(std::string url) {
  if (url.empty()) {
    ql::log::error("URL is nothing.");
    // Each early exit clears the flag so that the loader can go on to the next download.
    IsLoadingAnyFromOuterSpace = false;
    co_return;
  }
  // Any address with a scheme (http, https and the bundled file:// ones) is used as it is; only a
  // plain name is a file of the streaming-assets folder. Either way it passes the document check.
  const bool hasScheme = url.rfind("http", 0) == 0 || url.find("://") != std::string::npos;
  // A plain "promo.gif" becomes a file address inside the streaming-assets folder.
  const std::string address = hasScheme ? url : "file://" + ql::streamingAssetsPath() + "/" + url;
  auto request = ql::webGetFromDocument(address);
  const ql::WebResult& result = co_await ql::WaitForRequest(request);
  if (!result.ok()) {
    ql::log::error("File load error.\n" + result.error);
    IsLoadingAnyFromOuterSpace = false;
    co_return;
  }
  const std::string product = QuillonAds::GetProductName(url).value_or(url);
  // Decoding and the PNG frames run on the worker; the flag clears when the record is published.
  decodeAndStore(result.body, url, product);
}

void MyGifHandler::decodeAndStore(std::string bytes, std::string url, std::string product) {
  // Paths and settings are read here, on the main thread; the worker only decodes and writes.
  const bool storable = promo::cacheFile(product, "").has_value();
  const std::string folder = ql::persistentDataPath();
  // The join is also required by std::thread: assigning to one that is still joinable ends the
  // program.
  if (worker_.joinable()) worker_.join();  // the last one has posted its result already
  // Carries everything the worker produces to the main thread. It is shared, so it outlives the
  // worker's function until the posted callback has run.
  struct Outcome {
    bool decoded = false;
    std::string error;       // decoding
    std::string storeError;  // writing the files
    ql::gif::Animation animation;
  };
  // Announces the work before the thread starts; finishWork() at the worker's end is its
  // counterpart.
  ql::mainThreadQueue().beginWork(ql::MainThreadQueue::Work::Local);
  // The closure owns its data, and the worker itself does not touch the handler: self is only
  // passed on to the callback on the main thread.
  worker_ = std::thread([self = ql::Ref<MyGifHandler>(this), bytes = std::move(bytes), url = std::move(url),
                         product = std::move(product), storable, folder] {
    if (beforeDecoding) beforeDecoding();
    auto outcome = std::make_shared<Outcome>();
    outcome->decoded = ql::gif::decode(bytes, outcome->animation, &outcome->error);
    // For a product without a cache path the result is decoded but neither written nor added to
    // the list.
    if (outcome->decoded && storable) {
      const ql::gif::Animation& a = outcome->animation;
      GifDescription d{product, 0, static_cast<int>(a.frames.size()), a.width, a.height, {}};
      std::vector<GifFrameImage> frames;
      for (const ql::gif::Frame& f : a.frames) {
        d.delays.push_back(static_cast<float>(f.delay));
        // Points into the outcome's animation, which stays unchanged until the callback moves the
        // images out after storing is finished.
        frames.push_back({&f.image, static_cast<float>(f.delay)});
      }
      storeGifFiles(folder, product, d, frames, &outcome->storeError);
    }
    ql::mainThreadQueue().finishWork(
        [self, outcome, url, product, storable] {
          MyGifHandler* handler = self.get();
          if (!handler) return;  // gone with its app
          if (!outcome->decoded) {
            ql::log::error("Gif texture get error.");
            ql::log::warning(url + ": " + outcome->error);
          } else if (storable) {
            // A failed write is only logged here, on the main thread; the GIF is still added and
            // can be shown in this run.
            if (!outcome->storeError.empty())
              ql::log::warning("GIF not stored: " + product + ": " + outcome->storeError);
            std::vector<GifTexture> frames;
            for (ql::gif::Frame& f : outcome->animation.frames)
              frames.push_back({ql::Texture::fromImage(std::move(f.image)), static_cast<float>(f.delay)});
            // Taken before the call below, which moves frames away.
            const int count = static_cast<int>(frames.size());
            // The Stored tag selects a different constructor from the one that writes files, since
            // the worker has already done that.
            handler->Gifs.allGifs.push_back(
                std::make_shared<MyGifManager>(MyGifManager::Stored{}, product, 0, std::move(frames), count,
                                               outcome->animation.width, outcome->animation.height));
          }
          // Reached on success and on failure alike, and only after the record is added; cleared
          // earlier, a repeated entry could be downloaded twice.
          handler->IsLoadingAnyFromOuterSpace = false;
        },
        ql::MainThreadQueue::Work::Local);
  });
}

}  // namespace quillon
