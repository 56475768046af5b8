// GIF decoding and encoding: bytes in, whole composited frames with their delays, the loop count
// and the size out (and the way back, for the promotion generator and tests).
#pragma once

#include <string>
#include <vector>

#include "platform/web.h"

namespace ql::gif {

// One frame as it shows on screen: the whole canvas after this frame was drawn over what the
// earlier frames left (disposal methods and transparency applied), RGBA, top row first.
struct Frame {
  Image image;
  double delay = 0;  // seconds this frame stays, from the graphics control block
};

struct Animation {
  int width = 0, height = 0;  // the logical screen
  int loopCount = -1;         // the NETSCAPE2.0 loop count (0 = forever); -1 when the file has none
  std::vector<Frame> frames;
};

// Refusal thresholds: a GIF beyond them is refused before its pixels are decoded.
struct Limits {
  int maxSide = 4096;                        // width and height of the screen and of each image
  long long maxFramePixels = 4096LL * 4096;  // width x height
  int maxFrames = 1000;
  long long maxTotalPixels = 64LL << 20;  // frames x width x height kept in memory
};

// Decodes a whole GIF. False with *error ("GIF refused: reason") for a truncated file, a zero or
// oversized screen or image, a bad LZW stream, a missing colour table, a malformed loop-count
// block or no image at all; out is then empty.
bool decode(const std::string& bytes, Animation& out, std::string* error = nullptr, const Limits& limits = {});

// Encodes frames of equal size on a fixed 6x6x6 colour cube (pixels with alpha under 128 become
// transparent); each frame is drawn whole and cleared after it shows. loopCount < 0 writes no
// loop block. False with *error on frames of the wrong size or a giflib failure.
bool encode(const Animation& animation, std::string& out, std::string* error = nullptr);

}  // namespace ql::gif
