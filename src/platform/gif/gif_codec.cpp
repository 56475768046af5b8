// GIF decoding and encoding over giflib: record-by-record reading so every size is checked before
// any pixel buffer is made, frame composition with transparency and disposal methods, and an
// encoder on a fixed colour cube.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/gif.h"

namespace ql::gif {

namespace {

// The input cursor behind giflib's read callback. It borrows the byte string, and pos never passes
// the string's size, which keeps the subtraction in readBytes from wrapping round.
struct Reader {
  const std::string* bytes;
  std::size_t pos = 0;
};

// Hands out at most what is left and returns the real count. At the end of the input that count is
// short, which giflib reports as a read error, and decodeInto turns that into a refusal.
int readBytes(GifFileType* gif, GifByteType* dst, int want) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const std::size_t left = r->bytes->size() - r->pos;
  const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(std::max(want, 0)));
  std::memcpy(dst, r->bytes->data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

// UserData is the output string given to EGifOpen. Returning n tells giflib that the whole block
// was written.
int writeBytes(GifFileType* gif, const GifByteType* src, int n) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(src), static_cast<std::size_t>(n));
  return n;
}

// Lets unique_ptr close the decoder on each way out of decode, including when a Refusal is thrown.
// The close error is dropped because the result is already settled by then.
struct DecoderCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};

// Thrown by the decoding helpers and caught in decode, which turns it into the error text. It does
// not derive from std::exception, so a handler for that type would miss it.
struct Refusal {
  std::string why;
};

// giflib returns null for codes it has no text for; the number is shown instead.
std::string giflibText(int code) {
  const char* s = GifErrorString(code);
  return s ? s : "giflib error " + std::to_string(code);
}

// The loop count of a NETSCAPE2.0 (or ANIMEXTS1.0) application block: sub-block 1 holds
// {1, low byte, high byte}. Other sub-blocks are skipped.
void readApplicationBlock(GifFileType* gif, const GifByteType* head, int& loopCount) {
  // An extension block starts with its length byte. Testing it for 11 first keeps both comparisons
  // inside the block.
  const bool looping =
      head[0] == 11 && (std::memcmp(head + 1, "NETSCAPE2.0", 11) == 0 || std::memcmp(head + 1, "ANIMEXTS1.0", 11) == 0);
  GifByteType* sub = nullptr;
  // Reads on until giflib returns a null sub-block, even after the count is found, so that the
  // stream stands at the next record when this returns.
  for (;;) {
    if (DGifGetExtensionNext(gif, &sub) == GIF_ERROR) throw Refusal{"truncated extension: " + giflibText(gif->Error)};
    if (!sub) return;
    if (looping && sub[0] >= 1 && sub[1] == 1) {
      if (sub[0] != 3) throw Refusal{"loop count block of " + std::to_string(sub[0]) + " bytes (3 expected)"};
      // The count is stored low byte first: bytes 44 and 1 give 44 + 256 = 300.
      loopCount = sub[2] | (sub[3] << 8);
    }
  }
}

// Walks the records up to the terminator. A graphics control block is held in gcb until the next
// image, which is decoded to colour indices, painted on the shared canvas, copied out as a frame
// and then disposed of. Problems leave as a Refusal, and out may then be partly filled; decode
// clears it.
void decodeInto(GifFileType* gif, Animation& out, const Limits& limits) {
  const int sw = gif->SWidth, sh = gif->SHeight;
  if (sw <= 0 || sh <= 0) throw Refusal{"zero screen size"};
  // The 1LL makes the product 64-bit, so large sides cannot overflow int before the comparison.
  if (sw > limits.maxSide || sh > limits.maxSide || 1LL * sw * sh > limits.maxFramePixels)
    throw Refusal{"screen of " + std::to_string(sw) + "x" + std::to_string(sh) + " is too large"};
  out.width = sw;
  out.height = sh;
  const std::size_t canvasBytes = static_cast<std::size_t>(sw) * static_cast<std::size_t>(sh) * 4;
  // Lives across all frames and starts fully transparent; the file's background colour is not
  // used.
  std::vector<std::uint8_t> canvas(canvasBytes, 0);
  GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  long long keptPixels = 0;
  std::vector<GifPixelType> indices;

  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) throw Refusal{"truncated: " + giflibText(gif->Error)};
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
        throw Refusal{"truncated extension: " + giflibText(gif->Error)};
      // In a do-while, continue jumps to the condition. The type is still an extension there, so
      // the loop goes on to the next record.
      if (!ext) continue;
      if (code == GRAPHICS_EXT_FUNC_CODE) {
        if (ext[0] < 4 || DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_ERROR)
          throw Refusal{"bad graphics control block"};
      }
      // readApplicationBlock consumes its own sub-blocks, so the skipping loop below must not run
      // after it.
      if (code == APPLICATION_EXT_FUNC_CODE) {
        readApplicationBlock(gif, ext, out.loopCount);
        continue;
      }
      // Skips the remaining sub-blocks; otherwise the next record type would be read from the
      // middle of this extension.
      GifByteType* sub = nullptr;
      do {
        if (DGifGetExtensionNext(gif, &sub) == GIF_ERROR)
          throw Refusal{"truncated extension: " + giflibText(gif->Error)};
      } while (sub);
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) == GIF_ERROR) throw Refusal{"bad image descriptor: " + giflibText(gif->Error)};
      const GifImageDesc& d = gif->Image;
      if (d.Width <= 0 || d.Height <= 0) throw Refusal{"zero image size"};
      if (d.Width > limits.maxSide || d.Height > limits.maxSide || 1LL * d.Width * d.Height > limits.maxFramePixels)
        throw Refusal{"image of " + std::to_string(d.Width) + "x" + std::to_string(d.Height) + " is too large"};
      if (static_cast<int>(out.frames.size()) >= limits.maxFrames)
        throw Refusal{"more than " + std::to_string(limits.maxFrames) + " frames"};
      // Counts the whole screen rather than the image's own rectangle, because each frame keeps a
      // full canvas. With the default limits, four frames of 4096x4096 fit and a fifth is refused.
      keptPixels += 1LL * sw * sh;
      if (keptPixels > limits.maxTotalPixels) throw Refusal{"frames too large to keep"};
      // An image's own colour table takes precedence over the file's global one.
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      if (!map || !map->Colors || map->ColorCount <= 0) throw Refusal{"no colour table"};

      indices.assign(static_cast<std::size_t>(d.Width) * static_cast<std::size_t>(d.Height), 0);
      auto row = [&](int y) {
        return indices.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(d.Width);
      };
      // Interlaced rows arrive in four passes and are stored straight at their final place. For a
      // height of 10 the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      if (d.Interlace) {
        static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
          for (int y = start[pass]; y < d.Height; y += step[pass])
            if (DGifGetLine(gif, row(y), d.Width) == GIF_ERROR)
              throw Refusal{"bad LZW data: " + giflibText(gif->Error)};
      } else {
        for (int y = 0; y < d.Height; ++y)
          if (DGifGetLine(gif, row(y), d.Width) == GIF_ERROR) throw Refusal{"bad LZW data: " + giflibText(gif->Error)};
      }

      // Has to be taken before painting, since it is what the canvas returns to after this frame.
      // Other disposal modes skip the copy.
      const std::vector<std::uint8_t> before =
          gcb.DisposalMode == DISPOSE_PREVIOUS ? canvas : std::vector<std::uint8_t>{};
      // Parts of the image outside the screen are clipped.
      for (int y = 0; y < d.Height; ++y) {
        const int cy = d.Top + y;
        if (cy < 0 || cy >= sh) continue;
        for (int x = 0; x < d.Width; ++x) {
          const int cx = d.Left + x;
          if (cx < 0 || cx >= sw) continue;
          const int index = row(y)[x];
          // Skipped pixels leave what earlier frames painted. This covers the transparent index as
          // well as indices beyond the colour table, which would otherwise read past its end.
          if (index == gcb.TransparentColor || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          std::uint8_t* p =
              &canvas[(static_cast<std::size_t>(cy) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(cx)) * 4];
          p[0] = c.Red;
          p[1] = c.Green;
          p[2] = c.Blue;
          p[3] = 255;
        }
      }
      Frame frame;
      frame.image.width = sw;
      frame.image.height = sh;
      // Copied before disposal, which affects only what the next frame is drawn over.
      frame.image.rgba = canvas;
      // The file counts in hundredths of a second: 10 becomes 0.1. A delay of 0 is passed on as 0.
      frame.delay = gcb.DelayTime / 100.0;
      out.frames.push_back(std::move(frame));

      // Clears just this image's rectangle, clipped to the screen, to transparent.
      if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
        for (int y = std::max(0, d.Top); y < std::min(sh, d.Top + d.Height); ++y)
          for (int x = std::max(0, d.Left); x < std::min(sw, d.Left + d.Width); ++x)
            std::memset(
                &canvas[(static_cast<std::size_t>(y) * static_cast<std::size_t>(sw) + static_cast<std::size_t>(x)) * 4],
                0, 4);
      } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
        canvas = before;
      }
      // A control block applies to one image only. Without this reset, the next image would
      // inherit its delay, transparency and disposal.
      gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
    }
  } while (type != TERMINATE_RECORD_TYPE);
  if (out.frames.empty()) throw Refusal{"no image"};
}

// The first index after the 216 cube colours, 0 to 215.
constexpr int kTransparentIndex = 216;

// Rounds each channel to the nearest of six levels spaced 51 apart. An opaque (255, 128, 0) gives
// levels 5, 3 and 0, so index 5 * 36 + 3 * 6 + 0 = 198, which the encoder's table maps back to
// (255, 153, 0).
GifPixelType cubeIndex(const std::uint8_t* p) {
  if (p[3] < 128) return kTransparentIndex;
  auto level = [](std::uint8_t v) { return (v * 5 + 127) / 255; };
  return static_cast<GifPixelType>(level(p[0]) * 36 + level(p[1]) * 6 + level(p[2]));
}

}  // namespace

bool decode(const std::string& bytes, Animation& out, std::string* error, const Limits& limits) {
  out = Animation{};
  auto fail = [&](const std::string& why) {
    out = Animation{};
    if (error) *error = "GIF refused: " + why;
    return false;
  };
  // A GIF opens with a 6-byte signature and a 7-byte screen descriptor, so anything shorter cannot
  // be one.
  if (bytes.size() < 13) return fail("truncated header");
  // Declared before gif so that it is destroyed after it; giflib keeps a pointer to it while the
  // decoder is open.
  Reader reader{&bytes};
  int err = 0;
  std::unique_ptr<GifFileType, DecoderCloser> gif(DGifOpen(&reader, readBytes, &err));
  if (!gif) return fail(giflibText(err));
  try {
    decodeInto(gif.get(), out, limits);
  } catch (const Refusal& r) {
    return fail(r.why);
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  return true;
}

bool encode(const Animation& animation, std::string& out, std::string* error) {
  out.clear();
  auto fail = [&](const std::string& why) {
    out.clear();
    if (error) *error = "GIF not written: " + why;
    return false;
  };
  const int w = animation.width, h = animation.height;
  // GIF stores width and height in 16 bits each.
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return fail("bad size");
  if (animation.frames.empty()) return fail("no frames");
  // Checked for all frames before anything is written; the row pointers further down rely on these
  // exact sizes.
  for (const Frame& f : animation.frames)
    if (f.image.width != w || f.image.height != h ||
        f.image.rgba.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
      return fail("a frame of another size");

  // The first 216 entries invert cubeIndex; the rest stay black. The table has 256 entries because
  // GIF colour tables come in powers of two.
  GifColorType colors[256] = {};
  for (int i = 0; i < 216; ++i) {
    colors[i].Red = static_cast<GifByteType>(i / 36 * 51);
    colors[i].Green = static_cast<GifByteType>(i / 6 % 6 * 51);
    colors[i].Blue = static_cast<GifByteType>(i % 6 * 51);
  }
  ColorMapObject* map = GifMakeMapObject(256, colors);
  if (!map) return fail("out of memory");
  int err = 0;
  GifFileType* gif = EGifOpen(&out, writeBytes, &err);
  if (!gif) {
    GifFreeMapObject(map);
    return fail(giflibText(err));
  }
  // Has to come before the screen descriptor, because giflib writes the version header along with
  // it. True selects GIF89a, the version that has the extensions used here.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR;
  // giflib keeps its own copy of the map, so this one is freed whether or not the call succeeded.
  GifFreeMapObject(map);
  if (ok && animation.loopCount >= 0) {
    const int loops = std::min(animation.loopCount, 65535);
    // Sub-block id 1, then the count low byte first, matching what readApplicationBlock expects:
    // 300 is written as 1, 44, 1.
    const GifByteType sub[3] = {1, static_cast<GifByteType>(loops & 0xff), static_cast<GifByteType>(loops >> 8)};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, sub) != GIF_ERROR && EGifPutExtensionTrailer(gif) != GIF_ERROR;
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(w));
  for (std::size_t i = 0; ok && i < animation.frames.size(); ++i) {
    const Frame& f = animation.frames[i];
    // Clearing after each frame keeps the previous picture from showing through the next one's
    // transparent pixels. Delays are rounded to hundredths, so 0.04 seconds becomes 4, and
    // negative ones become 0.
    GraphicsControlBlock gcb{DISPOSE_BACKGROUND, false, static_cast<int>(std::lround(std::max(0.0, f.delay) * 100)),
                             kTransparentIndex};
    gcb.DelayTime = std::min(gcb.DelayTime, 65535);
    GifByteType ext[4];
    const std::size_t n = EGifGCBToExtension(&gcb, ext);
    // The control block has to precede the image it describes. The null colour map makes the image
    // use the global table.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_ERROR &&
         EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < h; ++y) {
      const std::uint8_t* p = &f.image.rgba[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4];
      for (int x = 0; x < w; ++x) line[static_cast<std::size_t>(x)] = cubeIndex(p + x * 4);
      ok = EGifPutLine(gif, line.data(), w) != GIF_ERROR;
    }
  }
  // Fetched before closing, because EGifCloseFile frees gif.
  const std::string why = ok ? std::string() : giflibText(gif->Error);
  // Runs even after a failure, so that the encoder is freed. Closing also writes the terminator,
  // so an error here fails an otherwise good file; if something failed earlier, that first reason
  // is the one reported.
  if (EGifCloseFile(gif, &err) == GIF_ERROR && ok) return fail(giflibText(err));
  if (!ok) return fail(why);
  return true;
}

}  // namespace ql::gif
