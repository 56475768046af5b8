// Linked into every test program: the environment every run of the game under test shares.
#include <cstdlib>

namespace {
// A game started in a window with a bad setting would show an error box and wait for a click
// that never comes; test runs read the reason from the log and standard error instead.
const bool kNoErrorBox = [] { return setenv("QUILLON_NO_ERROR_BOX", "1", 0) == 0; }();
// Store pages and links a test opens are logged ("open url: ..."), never given to a browser.
const bool kNoBrowser = [] { return setenv("QUILLON_OPEN_URLS", "log", 0) == 0; }();
}  // namespace
