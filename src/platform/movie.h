// Full-screen movie playback: a file played above every canvas on a black background, with its
// sound; a tap or Escape skips it and a callback reports the end. Where a window draws, FFmpeg's
// libraries decode the pictures and the sound; headless runs keep only the movie's clock (its
// length read from the file), so a movie lasts as long on the virtual clock as in a window.
#pragma once

#include <functional>
#include <string>

#include "platform/engine.h"

namespace ql {

struct MovieInfo {
  double duration = 0;  // seconds
  int width = 0, height = 0;
  bool hasVideo = false, hasAudio = false;
};

// Reads the container's streams and length without decoding pictures. False, with *error, when
// the file is missing, is not a movie or has no length.
bool probeMovie(const std::string& path, MovieInfo& info, std::string* error = nullptr);

enum class MovieEnd { Finished, Skipped, Failed };
const char* movieEndName(MovieEnd end);  // "finished", "skipped", "failed"

// The player's object name, and the full-screen button that skips it.
inline constexpr const char* kMovieObject = "FullScreenMovie";
inline constexpr const char* kMovieSkipButton = "MovieSkip";

// Plays path full screen over everything (the object survives scene loads) and runs onEnd once
// when it ends: by itself after its length of unscaled run time, by a tap or Escape, or when
// the player is destroyed early (Skipped). The movie's clock is real time, so a frozen game
// (time scale 0) does not stop it. A missing or broken file writes one warning line and onEnd
// runs with Failed before the call returns; the result is then nullptr, else the player's object.
// A second call while a movie plays ends the first one (Skipped) first.
GameObject* playFullScreenMovie(Engine& engine, const std::string& path, std::function<void(MovieEnd)> onEnd = {});
// The player's object while a movie plays, else nullptr.
GameObject* playingMovie(Engine& engine);

}  // namespace ql
