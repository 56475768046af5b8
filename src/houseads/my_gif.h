// The GIF icon cache: MyGifManager (one cached GIF, which writes its frame files and description
// when made), MyGifs (the in-memory list), MyGifHandler (the loader over the configured GIF
// addresses, kept across scene loads) and the description file's reader and writer.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace quillon {

class UniGifImage;

// One frame of a cached GIF: its picture and how long it stays, in seconds.
struct GifTexture {
  ql::TexturePtr texture;
  float delay = 0;
};

// The description file P + "_gif_" + ".txt": header lines name, id, frame count, width, height,
// then one delay line per frame.
struct GifDescription {
  std::string name;
  int id = 0;
  int frameCount = 0;
  int width = 0, height = 0;
  std::vector<float> delays;
};
// Header integers must be plain decimal numbers (frame count 0 to 1000, sizes 1 to 4096); a delay
// may use a comma as its decimal separator (descriptions written in such a locale). nullopt with
// *error for anything else.
std::optional<GifDescription> parseGifDescription(std::string_view text, std::string* error = nullptr);
// The text of a description, delays in the C locale, lines joined by a line feed, none at the end.
std::string formatGifDescription(const GifDescription& d);

// One frame to store: its pixels and delay.
struct GifFrameImage {
  const ql::Image* image = nullptr;
  float delay = 0;
};

// Writes a GIF's cache files for the product name (already checked to name a cache file) in the
// folder: unless its description exists, every frame as PNG (frame n to P_gif_n.png), then the
// description last, only when every frame was written. A GIF without its description is not
// stored, so a run killed at any step leaves no GIF that counts as stored and is incomplete.
// Touches nothing but the files: it may run on any thread. False with *error when a write failed.
bool storeGifFiles(const std::string& folder, const std::string& product, const GifDescription& description,
                   const std::vector<GifFrameImage>& frames, std::string* error);

// Removes temporaries of GIF cache files that an earlier run left in the folder (killed between
// writing and renaming); this process's own are kept. Returns how many went.
int clearStaleGifTemporaries(const std::string& folder);

class MyGifManager {
 public:
  static constexpr const char* Key = "_gif_";
  static constexpr const char* TextureExtention = ".png";

  // Stores the fields and writes the files when the GIF is not stored yet (storeGifFiles).
  MyGifManager(std::string name, int id, std::vector<GifTexture> frames, int loopcount, int width, int height);
  // Stores the fields only: the files were written already.
  struct Stored {};
  MyGifManager(Stored, std::string name, int id, std::vector<GifTexture> frames, int loopcount, int width, int height)
      : Name(std::move(name)), ID(id), MyGif(std::move(frames)), LoopCount(loopcount), Width(width), Height(height) {}

  std::string Name;
  int ID = 0;
  std::vector<GifTexture> MyGif;
  int LoopCount = 0;  // the number of frames
  int Width = 0, Height = 0;
};
using MyGifPtr = std::shared_ptr<MyGifManager>;

class MyGifs {
 public:
  std::vector<MyGifPtr> allGifs;

  void AddGif(const std::string& name, int id, std::vector<GifTexture> mygif, int loopcount, int width, int height);
  // A record of that name in memory or its frame 0 file and description on disk.
  bool Exists(const std::string& url) const;
  // The in-memory record, else one rebuilt from the files, else none.
  MyGifPtr Get(const std::string& url);
};

class MyGifHandler : public ql::Behaviour {
 public:
  static ql::Instance<MyGifHandler> instance;

  MyGifs Gifs;
  bool IsLoadingAnyFromPersistance = false;
  bool IsLoadingAnyFromOuterSpace = false;
  ql::Ref<UniGifImage> LastGifCalledForDisplay;

  // Decoding a downloaded GIF and writing its files run on a worker thread; the record is
  // published on the main thread once they are done. The worker is joined when the handler goes.
  ~MyGifHandler() override;
  void awake() override;
  void start() override;
  // Runs on the worker before it decodes (tests hold the worker with it); none by default.
  static std::function<void()> beforeDecoding;

  void LoadNSaveAll(std::vector<std::string> listOfAll);
  bool IsEmpty() const { return Gifs.allGifs.empty(); }
  bool ExistInArray(const std::string& PackageName) const;
  // Frame 0 and the description are on disk (a GIF without its description was cut short).
  bool ExistInPersistantData(const std::string& PackageName) const;
  bool Exist(const std::string& packageName) const {
    return ExistInArray(packageName) || ExistInPersistantData(packageName);
  }
  MyGifPtr GetFromArray(const std::string& PackageName) const;
  void SaveInListFromPersistantData(const std::string& PackageName);
  void GetFromOuterSpace(const std::string& uRL);
  MyGifPtr GetRandomGif() const;
  MyGifPtr GetRandomGif(UniGifImage* uniGifCalled);

 private:
  ql::Routine loader(std::vector<std::string> list);
  ql::Routine SetTextureTo(std::string PackageName, GifDescription description);
  ql::Routine download(std::string url);
  void decodeAndStore(std::string bytes, std::string url, std::string product);
  std::thread worker_;
};

// Path of a GIF's file (frame n, or the description for n < 0) in the cache; nullopt for a
// product name that may not name a file.
std::optional<std::string> gifCacheFile(const std::string& product, int frame);

}  // namespace quillon
