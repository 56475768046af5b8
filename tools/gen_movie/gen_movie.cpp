// gen-movie: makes the loading movie: generated pictures (a spinner, a filling bar and the
// game's name) and a generated sound, encoded by the ffmpeg program into an MP4 file.
// Usage: gen-movie OUT.mp4 FFMPEG FONT [SECONDS]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster.h"

// Draws the movie frame by frame and pipes the raw pixels to an ffmpeg child process, which joins
// them with a sound file. main() writes that WAV first, because the child opens it by name, then
// starts ffmpeg with the pipe as its standard input. It sends each picture from drawFrame(),
// closes the pipe to mark the end and waits for the child. The WAV is deleted after that, and so
// is the output if encoding failed.
extern "C" char** environ;

using gen::Align;
using gen::Font;
using gen::Raster;
using gen::rgb8;

namespace {

// Raw video has no header, so ffmpeg learns the size and rate from its arguments; both sides take
// them from here and must agree.
constexpr int kWidth = 640, kHeight = 360, kFps = 30, kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// Lowest byte first, as WAV requires: 44100 in four bytes comes out as 44 AC 00 00.
void putLe(std::ofstream& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A soft rising arpeggio over a low hum, 16-bit mono.
bool writeSound(const std::string& path, double seconds) {
  const auto frames = static_cast<std::uint32_t>(seconds * kRate);
  std::ofstream out(path, std::ios::binary);
  out.write("RIFF", 4);
  // Counts what follows the first 8 bytes: 36 bytes of header and 2 per sample. Three seconds are
  // 132300 samples, giving 264636.
  putLe(out, 36 + frames * 2, 4);
  out.write("WAVEfmt ", 8);
  putLe(out, 16, 4);
  putLe(out, 1, 2);  // PCM
  putLe(out, 1, 2);  // mono
  putLe(out, kRate, 4);
  putLe(out, kRate * 2, 4);
  putLe(out, 2, 2);
  putLe(out, 16, 2);
  out.write("data", 4);
  putLe(out, frames * 2, 4);
  const double notes[] = {220.0, 277.18, 329.63, 440.0};
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Half a second per note, starting over every two seconds: t = 1.3 gives n = 2, the 329.63 Hz
    // note.
    const int n = static_cast<int>(t / 0.5) % 4;
    const double local = std::fmod(t, 0.5);
    // Each note rises over 5 ms and has decayed to about 0.08 when the next begins, which avoids
    // clicks. The two amplitudes add up to 0.33 at most, well within 16 bits.
    const double envelope = std::exp(-local * 5.0) * std::min(1.0, local * 200.0);
    double v = 0.25 * envelope * std::sin(2 * kPi * notes[n] * t) + 0.08 * std::sin(2 * kPi * 110.0 * t);
    v *= std::min(1.0, (seconds - t) * 4.0);  // fade out
    putLe(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(std::lround(v * 32767.0))) & 0xFFFF, 2);
  }
  return static_cast<bool>(out);
}

void drawFrame(Raster& r, const Font& font, double t, double seconds) {
  // The raster is reused for every frame, so the gradient comes first to cover the previous
  // picture.
  r.verticalGradient(rgb8(18, 22, 38), rgb8(6, 8, 14));
  r.text(font, "QUILLON", kWidth / 2.0f, 120, 54, rgb8(235, 200, 90), Align::Center);
  // The spinner: twelve dots, the lit one going round twice a second.
  for (int i = 0; i < 12; ++i) {
    const double a = 2 * kPi * i / 12.0;
    // Steps since dot i was last lit, from 0 up to 12, at 24 steps a second. Adding 1200, a
    // multiple of 12, keeps fmod's argument positive: at t = 0 dot 1 gives 11, almost dark.
    const double lit = std::fmod(t * 2.0 * 12.0 - i + 1200.0, 12.0);
    const float glow = static_cast<float>(std::exp(-lit * 0.45));
    r.circle(static_cast<float>(kWidth / 2.0 + 34 * std::sin(a)), static_cast<float>(200 - 34 * std::cos(a)), 6,
             gen::mix(rgb8(50, 56, 80), rgb8(240, 240, 250), glow));
  }
  const float fill = static_cast<float>(std::min(1.0, t / seconds));
  r.box(120, 280, 400, 14, 7, rgb8(40, 44, 56));
  r.box(122, 282, 396 * fill, 10, 5, rgb8(235, 200, 90));
  r.text(font, "Loading...", kWidth / 2.0f, 330, 20, rgb8(200, 204, 220), Align::Center);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: gen-movie OUT.mp4 FFMPEG FONT [SECONDS]\n");
    return 2;
  }
  const std::string out = argv[1], ffmpeg = argv[2];
  const double seconds = argc == 5 ? std::atof(argv[4]) : 3.0;
  // Written as a negation so that NaN is refused too. Text that isn't a number becomes 0 in atof
  // and also ends here.
  if (!(seconds > 0 && seconds < 600)) {
    std::fprintf(stderr, "gen-movie: SECONDS must be above 0 and below 600\n");
    return 2;
  }
  try {
    const Font font(argv[3]);
    const std::string sound = out + ".wav";
    if (!writeSound(sound, seconds)) {
      std::fprintf(stderr, "gen-movie: cannot write %s\n", sound.c_str());
      return 1;
    }
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    // ffmpeg applies options to the next file named, so the raw format, size and rate must stand
    // before "-i -". The bitexact flags keep encoder version details out of the output.
    std::vector<std::string> args = {
        ffmpeg,     "-y",        "-loglevel", "error",     "-f",       "rawvideo",
        "-pix_fmt", "rgb24",     "-s",        size,        "-r",       std::to_string(kFps),
        "-i",       "-",         "-i",        sound,       "-c:v",     "mpeg4",
        "-q:v",     "3",         "-pix_fmt",  "yuv420p",   "-c:a",     "aac",
        "-b:a",     "96k",       "-fflags",   "+bitexact", "-flags:v", "+bitexact",
        "-flags:a", "+bitexact", "-shortest", out};
    std::vector<char*> argvOut;
    // These pointers reach into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args) argvOut.push_back(a.data());
    argvOut.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    // If the child kept its copy of the write end, it would never see the end of its input.
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    // Uses the path as given, without searching PATH, and returns an error number instead of
    // setting errno.
    const int spawned = posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argvOut.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (spawned != 0) {
      ::close(pipeFds[1]);
      std::fprintf(stderr, "gen-movie: cannot run %s\n", ffmpeg.c_str());
      return 1;
    }
    Raster r(kWidth, kHeight, rgb8(0, 0, 0));
    const int frames = static_cast<int>(std::lround(seconds * kFps));
    std::vector<unsigned char> rgb;
    bool written = true;
    for (int i = 0; i < frames && written; ++i) {
      drawFrame(r, font, static_cast<double>(i) / kFps, seconds);
      rgb = r.rgbBytes();
      std::size_t done = 0;
      // A frame is 691200 bytes and write() may accept only part of it, so the loop carries on
      // from where it stopped.
      while (done < rgb.size()) {
        const ssize_t n = ::write(pipeFds[1], rgb.data() + done, rgb.size() - done);
        if (n <= 0) {
          written = false;
          break;
        }
        done += static_cast<std::size_t>(n);
      }
    }
    ::close(pipeFds[1]);
    // The pipe has to be closed before the wait; otherwise ffmpeg would wait for more frames while
    // this process waits for ffmpeg.
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::remove(sound.c_str());
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "gen-movie: %s did not encode %s\n", ffmpeg.c_str(), out.c_str());
      std::remove(out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen-movie: %s\n", e.what());
    return 1;
  }
  return 0;
}
