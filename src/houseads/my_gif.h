// The GIF icon cache: MyGifManager (one cached GIF, which writes its frame files and description
// when made), MyGifs (the in-memory list), MyGifHandler (the loader over the configured GIF
// addresses, kept across scene loads) and the description file's reader and writer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/runtime.h"
#include "platform/ui.h"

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

class MyGifManager {
 public:
  static constexpr const char* Key = "_gif_";
  static constexpr const char* TextureExtention = ".png";

  // Stores the fields and writes the files that are missing: frame n (PNG) while its file does
  // not exist yet, the description when it does not exist.
  MyGifManager(std::string name, int id, std::vector<GifTexture> frames, int loopcount, int width, int height);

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
  // A record of that name in memory or its frame 0 file on disk.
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

  void awake() override;
  void start() override;

  void LoadNSaveAll(std::vector<std::string> listOfAll);
  bool IsEmpty() const { return Gifs.allGifs.empty(); }
  bool ExistInArray(const std::string& PackageName) const;
  bool ExistInPersistantData(const std::string& PackageName) const;
  bool Exist(const std::string& packageName) const { return ExistInArray(packageName) || ExistInPersistantData(packageName); }
  MyGifPtr GetFromArray(const std::string& PackageName) const;
  void SaveInListFromPersistantData(const std::string& PackageName);
  void GetFromOuterSpace(const std::string& uRL);
  MyGifPtr GetRandomGif() const;
  MyGifPtr GetRandomGif(UniGifImage* uniGifCalled);

 private:
  ql::Routine loader(std::vector<std::string> list);
  ql::Routine SetTextureTo(std::string fullPath, GifDescription description);
  ql::Routine download(std::string url);
};

// Path of a GIF's file (frame n, or the description for n < 0) in the cache; nullopt for a
// product name that may not name a file.
std::optional<std::string> gifCacheFile(const std::string& product, int frame);
