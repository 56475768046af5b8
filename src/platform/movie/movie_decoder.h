// FFmpeg behind the movie player: the probe, a forward-only picture decoder converting to RGBA,
// and the sound track decoded to mono float samples (up to a length cap).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/movie.h"
#include "platform/web.h"

namespace ql::movie {

// Opens path and reads its streams and length (the container's headers; streams are only
// probed by decoding when the headers leave the length unknown).
bool probe(const std::string& path, MovieInfo& info, std::string* error);

class PictureDecoder {
 public:
  // nullptr with *error when the file has no decodable picture stream.
  static std::unique_ptr<PictureDecoder> open(const std::string& path, std::string* error);
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  int width() const;
  int height() const;
  // Decodes forward to the last picture due at time t (seconds from the start) and writes it
  // into out; false when no new picture became due (out untouched).
  bool pictureAt(double t, Image& out);

 private:
  struct State;
  explicit PictureDecoder(std::unique_ptr<State> state);
  bool decodeNext();
  std::unique_ptr<State> s_;
};

// The longest sound track decodeSound reads by default: ten minutes of mono floats at 44.1 kHz
// are 106 MB, where a ten-hour track would be gigabytes.
inline constexpr double kMaxSoundSeconds = 600;

// The sound track as mono float samples at rate, its first maxSeconds at most (*cut tells
// whether there was more); empty (and *error) when there is none or it does not decode.
std::vector<float> decodeSound(const std::string& path, int rate, std::string* error,
                               double maxSeconds = kMaxSoundSeconds, bool* cut = nullptr);

}  // namespace ql::movie
