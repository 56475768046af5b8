// The full-screen movie player: a persistent canvas above everything, its clock, its pictures
// and sound where a window shows them, and the ways it ends.
#include <fmt/format.h>

#include <algorithm>
#include <memory>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/movie.h"
#include "platform/movie/movie_decoder.h"
#include "platform/render.h"
#include "platform/ui.h"

namespace ql {

namespace {

// Above the sandbox's full-screen ads (30000): the movie covers everything.
constexpr int kMovieSortOrder = 31000;

class MoviePlayer : public Behaviour {
 public:
  std::string path;
  MovieInfo info;
  std::function<void(MovieEnd)> onEnd;
  std::unique_ptr<movie::PictureDecoder> pictures;  // only where a window shows them
  TexturePtr texture;
  Ref<RawImage> screen;
  Ref<RectTransform> screenRect;
  double startedAt = 0;
  std::uint64_t voice = 0;

  void update() override {
    if (ended_) return;
    const double t = engine().time().realtimeSinceStartup - startedAt;
    if (Input::getKeyDown(KeyCode::Escape)) return end(MovieEnd::Skipped);
    if (t >= info.duration) return end(MovieEnd::Finished);
    if (pictures) {
      Image frame;
      if (pictures->pictureAt(t, frame)) texture->setPixels(std::move(frame));
    }
    fit();
  }

  void onDestroy() override {
    // Gone before its end (the object was destroyed by someone else): the caller still hears.
    if (!ended_) finish(MovieEnd::Skipped);
  }

  bool ended() const { return ended_; }

  void end(MovieEnd how) {
    if (ended_) return;
    finish(how);
    destroy(gameObject());
  }

 private:
  void finish(MovieEnd how) {
    ended_ = true;
    if (voice)
      if (AudioSystem* audio = AudioSystem::current()) audio->stopVoice(voice);
    voice = 0;
    log::info(std::string("movie ") + path + " " + movieEndName(how));
    if (auto callback = std::move(onEnd)) callback(how);
  }

  // The picture as large as the screen allows at its own aspect.
  void fit() {
    RectTransform* rect = screenRect.get();
    Canvas* canvas = rect ? rect->canvas() : nullptr;
    if (!canvas || info.width <= 0 || info.height <= 0) return;
    const glm::vec2 room = canvas->size();
    const float scale = std::min(room.x / static_cast<float>(info.width), room.y / static_cast<float>(info.height));
    rect->setSize({static_cast<float>(info.width) * scale, static_cast<float>(info.height) * scale});
  }

  bool ended_ = false;
};

}  // namespace

const char* movieEndName(MovieEnd end) {
  switch (end) {
    case MovieEnd::Finished: return "finished";
    case MovieEnd::Skipped: return "skipped";
    case MovieEnd::Failed: return "failed";
  }
  return "?";
}

bool probeMovie(const std::string& path, MovieInfo& info, std::string* error) {
  return movie::probe(path, info, error);
}

GameObject* playingMovie(Engine& engine) {
  // An ended player may still be there until the end of its frame; it no longer counts.
  for (MoviePlayer* p : engine.findObjectsOfType<MoviePlayer>())
    if (!p->ended()) return &p->gameObject();
  return nullptr;
}

GameObject* playFullScreenMovie(Engine& engine, const std::string& path, std::function<void(MovieEnd)> onEnd) {
  if (GameObject* playing = playingMovie(engine)) playing->getComponent<MoviePlayer>()->end(MovieEnd::Skipped);
  MovieInfo info;
  std::string error;
  // Pictures and sound are decoded only where a window shows them; headless the clock is all.
  const bool shown = Window::current() != nullptr;
  std::unique_ptr<movie::PictureDecoder> pictures;
  bool ok = probeMovie(path, info, &error);
  if (ok && shown && info.hasVideo) {
    pictures = movie::PictureDecoder::open(path, &error);
    ok = pictures != nullptr;
  }
  if (!ok) {
    log::warning("movie " + path + " not played: " + error);
    if (onEnd) onEnd(MovieEnd::Failed);
    return nullptr;
  }

  GameObject& root = engine.createObject(kMovieObject);
  engine.dontDestroyOnLoad(root);
  root.addComponent<Canvas>().sortOrder = kMovieSortOrder;
  GameObject& backdrop = ui::createButton(root, kMovieSkipButton, "", {0.5f, 0.5f}, {0, 0}, {100, 100}, Color::black());
  backdrop.getComponent<RectTransform>()->stretch();
  GameObject& picture = backdrop.createChild("MoviePicture");
  auto& rect = picture.addComponent<RectTransform>();
  rect.setAnchor({0.5f, 0.5f}, {0, 0}, {1280, 720});
  auto& raw = picture.addComponent<RawImage>();
  raw.raycastTarget = false;
  raw.texture = Texture::create(std::max(1, info.width), std::max(1, info.height));
  raw.color = pictures ? Color::white() : Color::black();

  auto& player = root.addComponent<MoviePlayer>();
  player.path = path;
  player.info = info;
  player.onEnd = std::move(onEnd);
  player.pictures = std::move(pictures);
  player.texture = raw.texture;
  player.screen = raw;
  player.screenRect = rect;
  player.startedAt = engine.time().realtimeSinceStartup;
  backdrop.getComponent<Button>()->onClick.addListener([p = Ref<MoviePlayer>(player)] {
    if (p) p->end(MovieEnd::Skipped);
  });
  if (shown && info.hasAudio) {
    std::string soundError;
    auto clip = std::make_shared<AudioClip>();
    clip->name = path;
    bool cut = false;
    clip->samples = movie::decodeSound(path, kAudioRate, &soundError, movie::kMaxSoundSeconds, &cut);
    if (cut)
      log::warning(
          fmt::format("movie {}: its sound plays for the first {:g} seconds only", path, movie::kMaxSoundSeconds));
    if (clip->samples.empty()) log::warning("movie " + path + " plays without sound: " + soundError);
    else if (AudioSystem* audio = AudioSystem::current()) player.voice = audio->startVoice(clip, 1.0f, 1.0f, false);
  }
  log::info("movie " + path + " playing");
  return &root;
}

}  // namespace ql
