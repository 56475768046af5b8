/*
 * Opens a software-rendered SDL window for a test, feeds it clicks through SDL's event queue and
 * picks single colours out of captured RGBA pictures.
 */
#include "support/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Linked into a test program together with this file's functions, so only window programs
// switch the leak check off; see window.h.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace ql::test {

void openTestWindow(Frontend& frontend, int width, int height) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";
  // Set before the window opens, since Mesa reads it while loading the GL driver.
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  WindowOptions o;
  o.width = width;
  o.height = height;
  o.vsync = false;
  o.resizable = false;
  std::string error;
  ASSERT_TRUE(frontend.openWindow(o, &error)) << error;
}

void pushMouseClick(glm::vec2 at) {
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = static_cast<Sint32>(at.x);
    e.button.y = static_cast<Sint32>(at.y);
    // SDL returns 1 only when the event was queued; 0 means an event filter dropped it.
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
}

glm::ivec3 pixel(const Image& img, int x, int y) {
  // Rows are packed at four bytes a pixel: with width 64, pixel (3, 2) starts at (2 * 64 + 3) * 4
  // = 524.
  const std::size_t i =
      (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4;
  return {img.rgba[i], img.rgba[i + 1], img.rgba[i + 2]};
}

}  // namespace ql::test
