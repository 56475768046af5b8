// A real window for tests that draw (run them under xvfb-run; Mesa's software renderer is
// asked for unless LIBGL_ALWAYS_SOFTWARE is set already).
//
// A program that calls openTestWindow also gets window.cpp's leak-check opt-out for
// AddressSanitizer: the GL driver and D-Bus keep allocations to the end of the process, in
// libraries unloaded before the leak check can name them. Leaks are checked by the headless
// tests of the same code.
#pragma once

#include <glm/glm.hpp>

#include "platform/render.h"

namespace ql::test {

// Opens frontend's window of width x height (no vsync, fixed size). Skips the test without
// DISPLAY and fails it (fatally) when the window does not open; call it from SetUp and return
// when the test is skipped or failed:
//   openTestWindow(*frontend_, kW, kH);
//   if (IsSkipped() || HasFatalFailure()) return;
void openTestWindow(Frontend& frontend, int width, int height);

// Queues a left mouse button press and release at the window point at, as the window system
// would deliver a click; the next frame sees it.
void pushMouseClick(glm::vec2 at);

// The colour of the pixel at x, y of a picture read from the window.
glm::ivec3 pixel(const Image& img, int x, int y);

}  // namespace ql::test
