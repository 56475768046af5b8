// Tests of the GIF decoder and encoder: round trips, composition of partial frames under each
// disposal method and transparency, and the refusals of broken or oversized files.
#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gif.h"

namespace {

using ql::gif::Animation;
using ql::gif::Frame;

ql::Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  ql::Image img;
  img.width = w;
  img.height = h;
  for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), {r, g, b, a});
  return img;
}

std::string encoded(const Animation& a) {
  std::string bytes, error;
  EXPECT_TRUE(ql::gif::encode(a, bytes, &error)) << error;
  return bytes;
}

// Three frames on cube colours, with a transparent corner, a zero delay and a long one.
Animation sample(int loopCount) {
  Animation a;
  a.width = 5;
  a.height = 3;
  a.loopCount = loopCount;
  a.frames.push_back({solid(5, 3, 255, 0, 0), 0.1});
  Frame second{solid(5, 3, 0, 102, 255), 0.0};
  std::memset(second.image.rgba.data(), 0, 4);  // top-left pixel transparent
  a.frames.push_back(second);
  a.frames.push_back({solid(5, 3, 51, 204, 153), 2.5});
  return a;
}

TEST(Gif, RoundTripKeepsFramesDelaysLoopCountAndSize) {
  for (int loops : {-1, 0, 7, 65535}) {
    const Animation in = sample(loops);
    Animation out;
    std::string error;
    ASSERT_TRUE(ql::gif::decode(encoded(in), out, &error)) << error;
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 3);
    EXPECT_EQ(out.loopCount, loops);
    ASSERT_EQ(out.frames.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(out.frames[i].image.rgba, in.frames[i].image.rgba) << "frame " << i;
      EXPECT_DOUBLE_EQ(out.frames[i].delay, in.frames[i].delay) << "frame " << i;
    }
  }
}

// A 4x1 GIF of two frames: a red screen, then one green pixel at x = 1 with disposal `first`
// for frame 1 and a transparent pixel at x = 2 (index 2) in frame 2, then a third full-width
// frame whose only opaque pixel is blue at x = 3.
std::string handMade(int disposal) {
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* b, int n) {
        static_cast<std::string*>(g->UserData)->append(reinterpret_cast<const char*>(b), static_cast<std::size_t>(n));
        return n;
      },
      &err);
  GifColorType colors[4] = {{255, 0, 0}, {0, 255, 0}, {9, 9, 9}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 4, 1, 2, 0, map);
  GifFreeMapObject(map);
  auto put = [&](int left, int width, std::vector<GifPixelType> line, int mode, int transparent) {
    GraphicsControlBlock gcb{mode, false, 5, transparent};
    GifByteType ext[4];
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(EGifGCBToExtension(&gcb, ext)), ext);
    EGifPutImageDesc(gif, left, 0, width, 1, false, nullptr);
    EGifPutLine(gif, line.data(), width);
  };
  put(0, 4, {0, 0, 0, 0}, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR);
  put(1, 1, {1}, disposal, NO_TRANSPARENT_COLOR);
  put(0, 4, {2, 2, 2, 3}, DISPOSE_DO_NOT, 2);
  EGifCloseFile(gif, &err);
  return out;
}

struct DisposalCase {
  int mode;
  std::vector<std::uint8_t> third;  // pixel x = 1 of the third frame
};

TEST(Gif, PartialFramesFollowTheirDisposalMethodAndTransparency) {
  const DisposalCase cases[] = {
      {DISPOSE_DO_NOT, {0, 255, 0, 255}},    // the green pixel stays
      {DISPOSE_BACKGROUND, {0, 0, 0, 0}},    // cleared to transparent
      {DISPOSE_PREVIOUS, {255, 0, 0, 255}},  // the red of frame 1 comes back
  };
  for (const DisposalCase& c : cases) {
    Animation a;
    std::string error;
    ASSERT_TRUE(ql::gif::decode(handMade(c.mode), a, &error)) << error;
    ASSERT_EQ(a.frames.size(), 3u);
    const auto px = [&](int frame, int x) {
      const auto& v = a.frames[static_cast<std::size_t>(frame)].image.rgba;
      return std::vector<std::uint8_t>(v.begin() + x * 4, v.begin() + x * 4 + 4);
    };
    EXPECT_EQ(px(1, 1), (std::vector<std::uint8_t>{0, 255, 0, 255})) << "mode " << c.mode;
    EXPECT_EQ(px(1, 2), (std::vector<std::uint8_t>{255, 0, 0, 255})) << "mode " << c.mode;
    EXPECT_EQ(px(2, 1), c.third) << "mode " << c.mode;
    EXPECT_EQ(px(2, 0), (std::vector<std::uint8_t>{255, 0, 0, 255})) << "transparent keeps what is below";
    EXPECT_EQ(px(2, 3), (std::vector<std::uint8_t>{0, 0, 255, 255}));
    EXPECT_DOUBLE_EQ(a.frames[2].delay, 0.05);
    EXPECT_EQ(a.loopCount, -1);
  }
}

struct BadCase {
  const char* name;
  std::string bytes;
  const char* reason;
};

TEST(Gif, BrokenAndOversizedFilesAreRefused) {
  const std::string good = encoded(sample(0));
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> values) {
    std::string b = good;
    for (std::size_t i = 0; i < values.size(); ++i) b[at + i] = static_cast<char>(values[i]);
    return b;
  };
  // Layout of an encoded file: header 6, screen 7, colour table 768, loop block 19, then the
  // first graphics control block (8) and image descriptor (10), then the LZW code size byte.
  const std::size_t loopBlock = 6 + 7 + 768;
  const std::size_t lzw = loopBlock + 19 + 8 + 10;
  const std::string dataPart = good.substr(0, lzw + 1) + std::string("\x05\xff\xff\xff\xff\xff\x00", 7);
  const BadCase cases[] = {
      {"empty", "", "truncated header"},
      {"not a GIF", std::string(40, 'x'), "GIF refused"},
      {"cut in the pixels", good.substr(0, lzw + 3), "LZW"},
      {"cut before the trailer", good.substr(0, good.size() - 1), "truncated"},
      {"zero width", patched(6, {0, 0}), "zero screen size"},
      {"huge screen", patched(6, {0xff, 0xff, 0xff, 0xff}), "too large"},
      {"huge image", patched(loopBlock + 19 + 8 + 5, {0xff, 0x7f}), "too large"},
      {"bad LZW code size", patched(lzw, {0x0f}), "image descriptor"},
      {"bad LZW stream", dataPart, "LZW"},
      {"loop block of 4 bytes", patched(loopBlock + 14, {4}), "loop count"},
  };
  for (const BadCase& c : cases) {
    Animation a;
    std::string error;
    EXPECT_FALSE(ql::gif::decode(c.bytes, a, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(a.frames.empty()) << c.name;
  }
}

TEST(Gif, FrameAndMemoryLimitsRefuseBeforeDecoding) {
  const std::string bytes = encoded(sample(0));
  Animation a;
  std::string error;
  ql::gif::Limits fewFrames;
  fewFrames.maxFrames = 2;
  EXPECT_FALSE(ql::gif::decode(bytes, a, &error, fewFrames));
  EXPECT_NE(error.find("more than 2 frames"), std::string::npos) << error;
  ql::gif::Limits littleMemory;
  littleMemory.maxTotalPixels = 30;
  EXPECT_FALSE(ql::gif::decode(bytes, a, &error, littleMemory));
  EXPECT_NE(error.find("too large to keep"), std::string::npos) << error;
}

TEST(Gif, EncoderRefusesFramesOfAnotherSize) {
  Animation a = sample(0);
  a.frames[1].image = solid(4, 3, 0, 0, 0);
  std::string out, error;
  EXPECT_FALSE(ql::gif::encode(a, out, &error));
  EXPECT_TRUE(out.empty());
  EXPECT_NE(error.find("another size"), std::string::npos);
}

}  // namespace
