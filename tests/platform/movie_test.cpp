// Tests of full-screen movie playback: the probe, the FFmpeg decoders, headless playback on the
// virtual clock (ending by itself, by a tap, by Escape, on a missing or broken file) and the
// pictures in a real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/movie.h"
#include "platform/movie/movie_decoder.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "platform/web.h"
#include "support/frontend_fixture.h"
#include "support/movie_clip.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/window.h"

namespace ql {
namespace {

// Plays one short generated clip through the movie player and the decoders beneath it, and checks
// what comes out. The fixture makes the clip before each test, play starts a movie with a callback
// that appends to ends, and runFor steps the engine until enough clock time has passed. Comparing
// the whole of ends shows both how a movie stopped and that it was reported once. The clip lasts
// about one second, and the waits are chosen around that length.
class MovieTest : public test::FrontendTest {
 protected:
  void SetUp() override {
    emptyScene();
    clip = test::makeTestClip(dir);
    if (clip.empty()) GTEST_SKIP() << "no clip";
  }
  // Plays the clip and records how it ended.
  void play(const std::string& path) {
    playFullScreenMovie(engine(), path, [this](MovieEnd how) { ends.push_back(how); });
  }
  // Counts unscaled time, so the loop still ends with the time scale at 0. Frames are run whole,
  // so it can pass the mark by part of a frame.
  void runFor(double seconds) {
    const double until = engine().time().realtimeSinceStartup + seconds;
    while (engine().time().realtimeSinceStartup < until) engine().runFrame();
  }

  test::TempDir dir{"movie"};
  std::string clip;
  std::vector<MovieEnd> ends;
};

TEST_F(MovieTest, ProbeReadsLengthSizeAndStreams) {
  MovieInfo info;
  std::string error;
  ASSERT_TRUE(probeMovie(clip, info, &error)) << error;
  EXPECT_NEAR(info.duration, 1.0, 0.1);
  EXPECT_EQ(info.width, 64);
  EXPECT_EQ(info.height, 36);
  EXPECT_TRUE(info.hasVideo);
  EXPECT_TRUE(info.hasAudio);
}

TEST_F(MovieTest, DecodersGiveEachPictureInTurnAndTheWholeSound) {
  std::string error;
  auto pictures = movie::PictureDecoder::open(clip, &error);
  ASSERT_NE(pictures, nullptr) << error;
  Image first, later;
  // The times asked for only rise, and the answer is true only when a picture not yet given is
  // due: the one for 0.0 still stands at 0.05.
  ASSERT_TRUE(pictures->pictureAt(0.0, first));
  EXPECT_EQ(first.width, 64);
  EXPECT_EQ(first.rgba.size(), 64u * 36u * 4u);
  EXPECT_FALSE(pictures->pictureAt(0.05, later)) << "the next picture is due at 0.1 s";
  ASSERT_TRUE(pictures->pictureAt(0.55, later));
  EXPECT_NE(first.rgba, later.rgba) << "the test pattern moves";
  // Keeps the top three bits of each channel, so slight noise seldom passes for a new colour. The
  // pixel 200, 100, 10 becomes 6, 3, 0 and is stored as 6 * 64 + 3 * 8 + 0 = 408.
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < first.rgba.size(); i += 4)
    colours.insert((first.rgba[i] >> 5) << 6 | (first.rgba[i + 1] >> 5) << 3 | (first.rgba[i + 2] >> 5));
  EXPECT_GT(colours.size(), 6u) << "colour bars, not a flat picture";

  const std::vector<float> sound = movie::decodeSound(clip, kAudioRate, &error);
  EXPECT_NEAR(static_cast<double>(sound.size()) / kAudioRate, 1.0, 0.05) << error;
  float peak = 0;
  for (float s : sound) peak = std::max(peak, std::abs(s));
  EXPECT_GT(peak, 0.05f);
}

// A movie's sound is decoded up to a length cap: a ten-hour silent track (122 KB of FLAC at
// 1 kHz) would be 6.3 GB of samples at 44.1 kHz. Its first ten minutes are kept and the cut told.
TEST_F(MovieTest, ALongSoundTrackIsCutAtTheCapInsteadOfFillingTheMemory) {
  const std::string longTrack = (dir / "long.mka").string();
  const test::ProgramRun made = test::runCommand(
      "ffmpeg -y -loglevel error -f lavfi -i anullsrc=r=1000:cl=mono -t 36000 -c:a flac -compression_level 0 "
      "-frame_size 16384 " +
      longTrack + " 2>&1");
  ASSERT_EQ(made.exit, 0) << made.out;
  std::string error;
  bool cut = false;
  const std::vector<float> sound = movie::decodeSound(longTrack, kAudioRate, &error, movie::kMaxSoundSeconds, &cut);
  EXPECT_EQ(sound.size(), static_cast<std::size_t>(movie::kMaxSoundSeconds * kAudioRate)) << error;
  EXPECT_TRUE(cut);
  // Growth by doubling could leave room for almost twice the samples; the slack allowed is one
  // second's worth.
  EXPECT_LE(sound.capacity(), sound.size() + kAudioRate) << "sized once, not doubled past the cap";

  // The row order matters: the half-second cap leaves cut true, so the second row, where the clip
  // fits whole, also shows that decodeSound sets it back to false.
  const struct {
    double maxSeconds;
    double seconds;
    bool cut;
  } caps[] = {{0.5, 0.5, true}, {movie::kMaxSoundSeconds, 1.0, false}};
  for (const auto& c : caps) {
    const std::vector<float> s = movie::decodeSound(clip, kAudioRate, &error, c.maxSeconds, &cut);
    EXPECT_NEAR(static_cast<double>(s.size()) / kAudioRate, c.seconds, 0.05) << c.maxSeconds;
    EXPECT_EQ(cut, c.cut) << c.maxSeconds;
  }
}

TEST_F(MovieTest, HeadlessPlaysForItsLengthOnTheVirtualClockAndEndsOnce) {
  engine().setTimeScale(0);  // a frozen game does not hold the movie
  play(clip);
  GameObject* player = playingMovie(engine());
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(visible(kMovieSkipButton));
  runFor(0.9);
  EXPECT_TRUE(ends.empty());
  runFor(0.2);
  EXPECT_EQ(ends, std::vector<MovieEnd>{MovieEnd::Finished});
  engine().runFrame();
  EXPECT_EQ(playingMovie(engine()), nullptr);
  EXPECT_TRUE(logs().contains("movie " + clip + " finished"));
}

TEST_F(MovieTest, ASecondMovieEndsTheFirst) {
  play(clip);
  runFor(0.2);
  std::vector<MovieEnd> second;
  GameObject* next = playFullScreenMovie(engine(), clip, [&](MovieEnd how) { second.push_back(how); });
  EXPECT_EQ(ends, std::vector<MovieEnd>{MovieEnd::Skipped});
  EXPECT_EQ(playingMovie(engine()), next);
  runFor(1.1);
  EXPECT_EQ(second, std::vector<MovieEnd>{MovieEnd::Finished}) << "the second runs its whole length";
}

enum class Skip { Tap, Escape };

// MovieTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class MovieSkipTest : public MovieTest, public ::testing::WithParamInterface<Skip> {};

TEST_P(MovieSkipTest, EndsAtOnceAsSkipped) {
  play(clip);
  runFor(0.2);
  if (GetParam() == Skip::Tap) {
    ASSERT_TRUE(ui::click(kMovieSkipButton));
  } else {
    Input::feedKey(KeyCode::Escape, true);
    // A frame has to run while the key is down; with press and release fed together, no frame
    // would see it held.
    engine().runFrame();
    Input::feedKey(KeyCode::Escape, false);
  }
  engine().runFrame();
  EXPECT_EQ(ends, std::vector<MovieEnd>{MovieEnd::Skipped});
  EXPECT_EQ(playingMovie(engine()), nullptr);
  // This takes the clock to 1.2 s after the start, so a movie still running behind the skip would
  // have added its natural end as a second entry.
  runFor(1.0);
  EXPECT_EQ(ends.size(), 1u) << "the end is reported once";
}

INSTANTIATE_TEST_SUITE_P(Ways, MovieSkipTest, ::testing::Values(Skip::Tap, Skip::Escape),
                         [](const auto& info) { return info.param == Skip::Tap ? "Tap" : "Escape"; });

TEST_F(MovieTest, MissingOrBrokenFileLogsOneLineAndEndsAtOnce) {
  const std::string broken = (dir / "broken.mp4").string();
  ASSERT_TRUE(writeFile(broken, std::string(4096, '\x5a')));
  for (const std::string& path : {(dir / "missing.mp4").string(), broken}) {
    SCOPED_TRACE(path);
    ends.clear();
    logs().clear();
    play(path);
    // No frame runs after play, so the callback has to come from inside the call; a caller's state
    // must be ready for it before starting a movie.
    EXPECT_EQ(ends, std::vector<MovieEnd>{MovieEnd::Failed}) << "before the call returns";
    EXPECT_EQ(playingMovie(engine()), nullptr);
    ASSERT_EQ(logs().lines().size(), 1u);
    EXPECT_EQ(logs().lines()[0].level, LogLevel::Warning);
    EXPECT_EQ(logs().lines()[0].text.rfind("movie " + path + " not played: ", 0), 0u) << logs().lines()[0].text;
  }
}

// In a real window (skipped without a display) the pictures are drawn over everything, and the
// sound plays.
TEST_F(MovieTest, WindowShowsThePicturesFullScreen) {
  constexpr int kW = 320, kH = 180;
  test::openTestWindow(*frontend_, kW, kH);
  // A skip or fatal failure inside the helper returns only from the helper, so the test has to
  // check for both and leave by itself.
  if (IsSkipped() || HasFatalFailure()) return;
  play(clip);
  runFor(0.3);
  const Image shot = frontend_->window()->readPixels();
  ASSERT_EQ(shot.width, kW);
  // Adds 1 for each pixel whose channels sum to more than 90: 10, 20, 30 gives 60 and isn't
  // counted. Drawn unscaled, the clip would cover only 64 * 36 = 2304 pixels, far below the 28800
  // that must be exceeded.
  int coloured = 0;
  for (std::size_t i = 0; i < shot.rgba.size(); i += 4)
    coloured += shot.rgba[i] + shot.rgba[i + 1] + shot.rgba[i + 2] > 90;
  // 64x36 scaled to fill 320x180: nearly every pixel is a bar of the pattern.
  EXPECT_GT(coloured, kW * kH / 2);
  const std::vector<std::string> clips = frontend_->audio().playedClips();
  EXPECT_NE(std::find(clips.begin(), clips.end(), clip), clips.end());
}

}  // namespace
}  // namespace ql
