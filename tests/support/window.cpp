#include "support/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Linked into a test program together with openTestWindow (this file's only other symbol), so
// only window programs switch the leak check off; see window.h.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace ql::test {

void openTestWindow(Frontend& frontend, int width, int height) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY (run under xvfb-run)";
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  WindowOptions o;
  o.width = width;
  o.height = height;
  o.vsync = false;
  o.resizable = false;
  std::string error;
  ASSERT_TRUE(frontend.openWindow(o, &error)) << error;
}

}  // namespace ql::test
