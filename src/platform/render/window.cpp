// The SDL2 window with its OpenGL 3.3 core context: event pumping into input and the UI, the
// frame's drawing (scene, UI tree, ImGui overlay), screenshots, the frontend and the app loop.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/gamepad.h"
#include "platform/input.h"
#include "platform/render/renderer.h"
#include "platform/ui/font.h"

namespace ql {

namespace {
// Runs the game's window: runWindowed has the Frontend open it, then runs engine frames until
// something asks to quit. Once open, the window is a system of the engine; SDL events are pumped
// through the input system's device pump, or from beginFrame when there is none, and go on to
// input and the UI. render then draws the scene, the UI and the optional overlay into the back
// buffer, takes a screenshot when one is due, and swaps. Input, UI and drawing share drawable
// pixels, not logical window units. The GL context has to outlive what was made in it, which sets
// the order in close().
Window* gCurrentWindow = nullptr;

// The steady clock has no meaningful zero but never jumps back, so just the differences between
// two calls are of use.
double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------------------------
// Key and button codes
KeyCode mapKey(SDL_Keycode k) {
  // The three ranges rely on KeyCode keeping its letters, digits and function keys consecutive and
  // in order: SDLK_c is 2 past SDLK_a, so it becomes A + 2.
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE:
    // The back button of Android devices acts as Escape.
    case SDLK_AC_BACK: return KeyCode::Escape;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_MINUS: return KeyCode::Minus;
    case SDLK_EQUALS: return KeyCode::Equals;
    case SDLK_COMMA: return KeyCode::Comma;
    case SDLK_PERIOD: return KeyCode::Period;
    case SDLK_SLASH: return KeyCode::Slash;
    case SDLK_SEMICOLON: return KeyCode::Semicolon;
    case SDLK_QUOTE: return KeyCode::Quote;
    case SDLK_LEFTBRACKET: return KeyCode::LeftBracket;
    case SDLK_RIGHTBRACKET: return KeyCode::RightBracket;
    case SDLK_BACKSLASH: return KeyCode::Backslash;
    case SDLK_BACKQUOTE: return KeyCode::BackQuote;
    default: return KeyCode::None;
  }
}

// SDL counts left, middle, right from 1, while input wants left 0, right 1, middle 2. Other
// buttons give -1, which the caller drops.
int mapMouseButton(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    default: return -1;
  }
}

// Fingers are numbered from 0 up, so the mouse can't share a pointer with one of them.
constexpr int kMousePointer = -1;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Window state

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* imgui = nullptr;
  detail::SceneRenderer scene;
  int width = 0, height = 0;                  // window size (logical)
  int fbWidth = 0, fbHeight = 0;              // drawable size
  int windowedWidth = 0, windowedHeight = 0;  // the size to come back to from fullscreen
  // SDL's finger ids to the small pointer numbers used by input and UI; an entry lives until its
  // finger lifts.
  std::map<SDL_FingerID, int> fingers;
  // Set once the SDL subsystems have started, so that close() quits them exactly once for that
  // start.
  bool sdlVideo = false;
  // The state last asked of SDL, compared with Screen::neverSleep() to act on changes alone.
  bool screenSaverOff = false;

  // Reads both sizes anew, so calling it more often than needed does no harm. The rest of the
  // program sees the drawable size through Screen.
  void updateSize() {
    SDL_GetWindowSize(window, &width, &height);
    SDL_GL_GetDrawableSize(window, &fbWidth, &fbHeight);
    Screen::setSize(fbWidth, fbHeight);
  }
  // Window coordinates to drawable pixels (they differ on high-density screens).
  glm::vec2 toPixels(float x, float y) const {
    // A 1280 wide window with a 2560 wide drawable gives 2, so x = 100 becomes 200. It is a pure
    // scale without offset, which is why motion deltas can go through it too. A size of 0 falls
    // back to 1.
    const float sx = width > 0 ? static_cast<float>(fbWidth) / static_cast<float>(width) : 1.0f;
    const float sy = height > 0 ? static_cast<float>(fbHeight) / static_cast<float>(height) : 1.0f;
    return {x * sx, y * sy};
  }
  // Gives a known finger its number and a new one the lowest free number. If two fingers hold 0
  // and 1 and the first lifts, the next finger to come down gets 0 again.
  int fingerPointer(SDL_FingerID id) {
    auto it = fingers.find(id);
    if (it != fingers.end()) return it->second;
    int n = 0;
    for (;;) {
      bool used = false;
      for (const auto& [f, p] : fingers) used = used || p == n;
      if (!used) break;
      ++n;
    }
    fingers[id] = n;
    return n;
  }
};

// Makes this the current window without opening anything; the one before is remembered for the
// destructor.
Window::Window(Engine& engine) : impl_(std::make_unique<Impl>()), engine_(&engine), previous_(gCurrentWindow) {
  gCurrentWindow = this;
}

Window::~Window() {
  close();
  // The previous window comes back just when this one is still current, so nested windows should
  // go in the reverse order of their making.
  if (gCurrentWindow == this) gCurrentWindow = previous_;
}

Window* Window::current() { return gCurrentWindow; }

// ---------------------------------------------------------------------------------------------
// Opening and closing
bool Window::open(const WindowOptions& options, std::string* error) {
  // An open window stays as it is; the new options are not applied.
  if (isOpen()) return true;
  // The message is complete before close() runs, so the SDL calls made while cleaning up can't
  // replace the error it quotes. close() copes with a half-opened window.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    close();
    return false;
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return fail(std::string("cannot start the video system: ") + SDL_GetError());
  impl_->sdlVideo = true;
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  // SDL falls back to these drivers when there is no display. That is refused unless the options
  // allow it or the environment names a driver itself.
  if (driver == "offscreen" || driver == "dummy") {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!options.allowOffscreen && !(asked && *asked))
      return fail("no display to show the window on (DISPLAY is not set); use --headless, or run under xvfb-run");
    log::engine("window: no display, drawing offscreen (SDL video driver " + driver + ")");
  }
  // GL attributes must be set before SDL_CreateWindow, as the window's pixel format is chosen from
  // them.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  if (options.msaa > 0) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 1);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, options.msaa);
  }
  // With high DPI allowed the drawable can be larger than the window, hence the two sizes in Impl.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  // A window made fullscreen is made at the screen's size: without a window manager nothing
  // would grow its surface, and F11 comes back to the asked size.
  int width = options.width, height = options.height;
  SDL_DisplayMode desktop{};
  if (options.fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
    width = desktop.w;
    height = desktop.h;
  }
  // The asked size, not the desktop's, so leaving fullscreen has something to return to.
  impl_->windowedWidth = options.width;
  impl_->windowedHeight = options.height;
  impl_->window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!impl_->window) return fail(std::string("cannot open a window: ") + SDL_GetError());
  if (!options.iconPng.empty()) {
    int w = 0, h = 0, channels = 0;
    // The 4 forces RGBA whatever the file holds, matching the 32 bits and the w * 4 pitch below.
    // An icon that can't be loaded is skipped and the window opens without it.
    if (stbi_uc* pixels = stbi_load(options.iconPng.c_str(), &w, &h, &channels, 4)) {
      // The surface borrows the pixels without copying them, so it has to be freed before they
      // are.
      if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(impl_->window, icon);
        SDL_FreeSurface(icon);
      }
      stbi_image_free(pixels);
    }
  }
  impl_->gl = SDL_GL_CreateContext(impl_->window);
  if (!impl_->gl) return fail(std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
  // scene.init below creates its objects in the current context, so this has to come first.
  SDL_GL_MakeCurrent(impl_->window, impl_->gl);
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  detail::newContextGeneration();

  std::string why;
  if (!impl_->scene.init(&why)) return fail("cannot set up drawing: " + why);

  IMGUI_CHECKVERSION();
  // A context given a shared font atlas doesn't own it, so destroying the context leaves the atlas
  // for the next one.
  impl_->imgui = ImGui::CreateContext(&detail::fontAtlas());
  ImGui::SetCurrentContext(impl_->imgui);
  ImGuiIO& io = ImGui::GetIO();
  // Without these names ImGui writes no settings or log file into the working directory.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui_ImplSDL2_InitForOpenGL(impl_->window, impl_->gl);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  // The first frame needs the sizes before any size event has been pumped.
  impl_->updateSize();
  // Registered after the last step that can fail.
  engine_->addSystem(this);
  // The pump holds this window's pointer, so close() has to take it out again.
  if (InputSystem* input = InputSystem::current()) input->setDevicePump([this] { pumpEvents(); });
  return true;
}

// Undoes open() in reverse. Each part is checked and then cleared, so it can run after a failed
// open, and again from the destructor.
void Window::close() {
  if (!impl_) return;
  if (impl_->imgui) {
    // The backend shutdowns act on the current ImGui context, and the OpenGL one deletes its
    // objects, so both come before the GL context goes.
    ImGui::SetCurrentContext(impl_->imgui);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(impl_->imgui);
    impl_->imgui = nullptr;
  }
  if (impl_->gl) {
    // The scene goes first, then the garbage is freed, both while the context still exists to
    // delete GL names in.
    impl_->scene.shutdown();
    detail::freeGpuGarbage();
    SDL_GL_DeleteContext(impl_->gl);
    // Meshes and textures still hold names of this context; the next one uploads anew.
    detail::newContextGeneration();
    impl_->gl = nullptr;
  }
  if (impl_->window) {
    if (mouseCaptured_) SDL_SetRelativeMouseMode(SDL_FALSE);
    mouseCaptured_ = false;
    // Otherwise the input system would go on calling into a closed window.
    if (InputSystem* input = InputSystem::current()) input->setDevicePump(nullptr);
    SDL_DestroyWindow(impl_->window);
    impl_->window = nullptr;
    engine_->removeSystem(this);
  }
  if (impl_->screenSaverOff) {
    SDL_EnableScreenSaver();
    impl_->screenSaverOff = false;
  }
  if (impl_->sdlVideo) {
    // SDL counts the starts of a subsystem, so another user of video or events keeps them running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    impl_->sdlVideo = false;
  }
}

bool Window::isOpen() const { return impl_ && impl_->window != nullptr; }
// Drawable pixels, not logical window units; 0 without a window.
int Window::width() const { return impl_ ? impl_->fbWidth : 0; }
int Window::height() const { return impl_ ? impl_->fbHeight : 0; }

bool Window::setVsync(bool on) {
  if (!isOpen()) return false;
  // The swap interval belongs to the current context.
  SDL_GL_MakeCurrent(impl_->window, impl_->gl);
  if (SDL_GL_SetSwapInterval(on ? 1 : 0) == 0) return true;
  log::warning(std::string("window: cannot change vsync: ") + SDL_GetError());
  return false;
}

void Window::setFullscreen(bool on) {
  if (!isOpen() || on == fullscreen()) return;
  if (on) {
    // Taken before the window grows, since it is the size to return to.
    SDL_GetWindowSize(impl_->window, &impl_->windowedWidth, &impl_->windowedHeight);
    // Grown to the screen first: without a window manager nothing else grows its surface.
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(SDL_GetWindowDisplayIndex(impl_->window), &desktop) == 0) {
      SDL_SetWindowPosition(impl_->window, 0, 0);
      SDL_SetWindowSize(impl_->window, desktop.w, desktop.h);
    }
  }
  if (SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
    log::warning(std::string("window: cannot change fullscreen: ") + SDL_GetError());
    return;
  }
  // Without a window manager nothing gives the window its old size back.
  if (!on && impl_->windowedWidth > 0) {
    SDL_SetWindowSize(impl_->window, impl_->windowedWidth, impl_->windowedHeight);
    SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  // The size event comes later; the frame drawn meanwhile already uses the new size.
  impl_->updateSize();
  log::engine(std::string("window: ") + (on ? "fullscreen " : "windowed ") + std::to_string(impl_->fbWidth) + "x" +
              std::to_string(impl_->fbHeight));
}

void Window::setMouseCaptured(bool on) {
  if (!isOpen() || on == mouseCaptured_) return;
  // Capturing needs the focus; letting go works without it, which the focus-lost event relies on.
  if (on && !focused_) return;
  // Relative mode hides the cursor and reports movement alone, so the screen edge no longer stops
  // it.
  if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) {
    log::warning(std::string("window: cannot capture the mouse: ") + SDL_GetError());
    return;
  }
  mouseCaptured_ = on;
  // A press the UI saw before the capture ends there: its release would otherwise never come.
  if (on)
    if (UiSystem* ui = UiSystem::current()) ui->pointerUp(kMousePointer, Input::mousePosition());
}

// SDL's desktop fullscreen flag is made of two bits, one of them shared with plain fullscreen, so
// the whole mask is compared instead of testing for nonzero.
bool Window::fullscreen() const {
  return isOpen() &&
         (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// ---------------------------------------------------------------------------------------------
// Events: SDL events into input and the UI
void Window::beginFrame() {
  if (!isOpen()) return;
  InputSystem* input = InputSystem::current();
  // With a pump set the input system fetches the events itself; fetching here too would pump twice
  // a frame.
  if (!input || !input->hasDevicePump()) pumpEvents();
}

void Window::pumpEvents() {
  // render() measures the update time from here.
  frameStart_ = nowSeconds();
  if (!isOpen()) return;
  // There may be no UI system, so each use below checks.
  UiSystem* ui = UiSystem::current();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // ImGui gets the events just while the overlay is shown; the game's own input doesn't depend
    // on it.
    if (debugOverlay_) {
      ImGui::SetCurrentContext(impl_->imgui);
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
    switch (e.type) {
      case SDL_QUIT: engine_->quit(); break;
      case SDL_WINDOWEVENT:
        // Both size events may come for one change; reading the size twice costs little.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          impl_->updateSize();
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) engine_->quit();
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          const bool gained = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
          focused_ = gained;
          // Losing the focus frees the mouse, but regaining it doesn't capture again; that is left
          // to the focus handler or the game.
          if (!gained) setMouseCaptured(false);
          AudioSystem::setFocusMuted(!gained);
          if (focusHandler_) focusHandler_(gained);
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Key repeats are dropped, so a held key is a single press. A key without a mapping
        // arrives as KeyCode::None.
        if (e.key.repeat == 0) Input::feedKey(mapKey(e.key.keysym.sym), e.type == SDL_KEYDOWN);
        if (e.type == SDL_KEYDOWN && e.key.repeat == 0 && e.key.keysym.sym == SDLK_F11) setFullscreen(!fullscreen());
        break;
      case SDL_MOUSEMOTION: {
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;  // the finger events carry it
        const glm::vec2 p = impl_->toPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
        const glm::vec2 d = impl_->toPixels(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
        // While captured the position stays where it was and just the movement goes through; the
        // UI gets no pointer moves then.
        Input::feedMouseMotion(mouseCaptured_ ? Input::mousePosition() : p, d);
        if (ui && !mouseCaptured_) ui->pointerMove(kMousePointer, p);
        break;
      }
      case SDL_MOUSEWHEEL: {
        if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
        const float notches = static_cast<float>(e.wheel.y);
        // SDL marks reversed ("natural") scrolling as flipped; negating it makes a turn of the
        // wheel mean the same on both settings.
        Input::feedMouseWheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        const int b = mapMouseButton(e.button.button);
        if (b < 0) break;
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        const glm::vec2 p = impl_->toPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        // The position goes in before the button, so a press is judged where it happened even if
        // no motion event came first.
        if (!mouseCaptured_) Input::feedMouseMotion(p, {0, 0});
        Input::feedMouseButton(b, down);
        // The left button alone drives the UI pointer; the others reach input only.
        if (ui && b == 0 && !mouseCaptured_) {
          if (down) {
            ui->pointerDown(kMousePointer, p);
          } else {
            ui->pointerUp(kMousePointer, p);
          }
        }
        break;
      }
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // SDL gives finger positions as fractions of the window: 0.5 on a 1920 wide drawable is
        // 960.
        const glm::vec2 p(e.tfinger.x * static_cast<float>(impl_->fbWidth),
                          e.tfinger.y * static_cast<float>(impl_->fbHeight));
        const int id = impl_->fingerPointer(e.tfinger.fingerId);
        if (e.type == SDL_FINGERDOWN) {
          Input::feedTouch(id, Touch::Phase::Began, p);
          if (ui) ui->pointerDown(id, p);
        } else if (e.type == SDL_FINGERMOTION) {
          Input::feedTouch(id, Touch::Phase::Moved, p);
          if (ui) ui->pointerMove(id, p);
        } else {
          Input::feedTouch(id, Touch::Phase::Ended, p);
          if (ui) ui->pointerUp(id, p);
          // Erased after input and UI have had their release under this number, which is then free
          // for the next finger.
          impl_->fingers.erase(e.tfinger.fingerId);
        }
        break;
      }
      default: break;
    }
  }
  // Checked once a pump, outside the event loop, so a change takes effect without any event
  // arriving.
  if (Screen::neverSleep() != impl_->screenSaverOff) {
    impl_->screenSaverOff = Screen::neverSleep();
    if (impl_->screenSaverOff) {
      SDL_DisableScreenSaver();
    } else {
      SDL_EnableScreenSaver();
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing, pixels and screenshots
namespace {
// Draws the whole frame into the back buffer (no present).
void drawFrame(Window::Impl& impl, bool debugOverlay, FrameStats& stats) {
  // Deletes GL names, so the window's context must be current; readPixels and render see to that
  // before calling.
  detail::freeGpuGarbage();
  // The counters start over each frame. The seconds are left alone, because the overlay shows
  // them: update is this frame's, draw and present are still those of the last one.
  stats.drawCalls = 0;
  stats.instances = 0;
  stats.triangles = 0;
  stats.shadowTriangles = 0;
  stats.passes = {};
  // The preset and antialiasing follow the settings from one frame to the next.
  impl.scene.setQuality(renderQualitySetting(), antialiasingSetting());
  impl.scene.render(impl.fbWidth, impl.fbHeight, stats);

  ImGui::SetCurrentContext(impl.imgui);
  ImGui_ImplOpenGL3_NewFrame();
  // Sets the display size from the logical window, so the override below has to come after it and
  // before ImGui::NewFrame.
  ImGui_ImplSDL2_NewFrame();
  // The UI is laid out in drawable pixels; ImGui's display must match them.
  ImGui::GetIO().DisplaySize = ImVec2(static_cast<float>(impl.fbWidth), static_cast<float>(impl.fbHeight));
  ImGui::GetIO().DisplayFramebufferScale = ImVec2(1, 1);
  ImGui::NewFrame();
  std::vector<UiDrawCommand> commands;
  if (UiSystem* ui = UiSystem::current()) commands = ui->buildDrawList();
  stats.uiCommands = static_cast<int>(commands.size());
  // The background list lies behind ImGui's windows, so the overlay stays on top of the game's UI.
  detail::paintUi(*ImGui::GetBackgroundDrawList(), commands);
  if (debugOverlay) {
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::Begin("Frame");
    ImGui::Text("update %.2f ms  draw %.2f ms  present %.2f ms", stats.updateSeconds * 1000, stats.drawSeconds * 1000,
                stats.presentSeconds * 1000);
    ImGui::Text("draw calls %d  instances %d  triangles %d  ui %d", stats.drawCalls, stats.instances, stats.triangles,
                stats.uiCommands);
    ImGui::End();
  }
  ImGui::Render();
  glViewport(0, 0, impl.fbWidth, impl.fbHeight);
  const bool timed = impl.scene.passTimings;
  // Waits for the GPU to finish the scene, so that the span up to the second glFinish holds the
  // UI's work alone. The stall costs speed, hence just when timings are asked for.
  if (timed) glFinish();
  const double uiStart = timed ? nowSeconds() : 0;
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (timed) {
    glFinish();
    stats.passes.ui = nowSeconds() - uiStart;
  }
}

bool writePng(const std::string& path, const Image& img, std::string* error) {
  if (img.empty()) {
    if (error) *error = "no frame to write";
    return false;
  }
  // Four bytes a pixel and rows packed without padding, as readPixels leaves them.
  if (!stbi_write_png(path.c_str(), img.width, img.height, 4, img.rgba.data(), img.width * 4)) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}
}  // namespace

// Draws a frame and returns it as RGBA with the top row first; without an open window the image is
// empty.
Image Window::readPixels() {
  Image img;
  if (!isOpen()) return img;
  SDL_GL_MakeCurrent(impl_->window, impl_->gl);
  // The back buffer after a swap holds nothing defined: draw the current state again.
  FrameStats scratch;
  // Counts into a scratch, so the window's own statistics keep the frame it really showed.
  drawFrame(*impl_, debugOverlay_, scratch);
  glFinish();
  img.width = impl_->fbWidth;
  img.height = impl_->fbHeight;
  img.rgba.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4);
  std::vector<std::uint8_t> raw(img.rgba.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  const std::size_t row = static_cast<std::size_t>(img.width) * 4;
  // OpenGL hands out the bottom row first: at a height of 720, image row 0 comes from raw row 719.
  for (int y = 0; y < img.height; ++y)
    std::copy_n(raw.data() + static_cast<std::size_t>(img.height - 1 - y) * row, row,
                img.rgba.data() + static_cast<std::size_t>(y) * row);
  for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;  // the window is opaque
  return img;
}

bool Window::screenshot(const std::string& path, std::string* error) {
  if (!isOpen()) {
    if (error) *error = "no window";
    return false;
  }
  return writePng(path, readPixels(), error);
}

// Takes the place of an earlier request; the picture itself is taken in render().
void Window::requestScreenshot(ScreenshotRequest request) {
  screenshot_ = std::move(request);
  screenshotDone_ = false;
  screenshotFailed_ = false;
}

void Window::render() {
  if (!isOpen()) return;
  // F4 from the keyboard or a script's press switches the physics debug view
  if (Input::getKeyDown(KeyCode::F4)) setPhysicsDebug(!physicsDebug());
  const double t0 = nowSeconds();
  // 0 when no events have been pumped yet, as there is no start to measure from.
  stats_.updateSeconds = frameStart_ > 0 ? t0 - frameStart_ : 0;
  SDL_GL_MakeCurrent(impl_->window, impl_->gl);
  drawFrame(*impl_, debugOverlay_, stats_);
  // Taken on the first frame at or after the asked time, and before the swap.
  if (screenshot_ && !screenshotDone_ && engine_->time().realtimeSinceStartup >= screenshot_->atSeconds) {
    std::string error;
    // Set before the attempt, so a failure isn't tried again on the next frame.
    screenshotDone_ = true;
    if (screenshot(screenshot_->path, &error)) {
      log::info("screenshot written to " + screenshot_->path);
    } else {
      screenshotFailed_ = true;
      screenshotError_ = error;
      log::error("screenshot failed: " + error);
    }
    // Quits after a failure as well; runWindowed then reports it.
    if (screenshot_->quitAfter) engine_->quit();
  }
  // Taken after the screenshot, so on that frame the draw time includes it.
  const double t1 = nowSeconds();
  // With vsync on, the wait for the screen can fall in here and counts as present time.
  SDL_GL_SwapWindow(impl_->window);
  const double t2 = nowSeconds();
  stats_.drawSeconds = t1 - t0;
  stats_.presentSeconds = t2 - t1;
}

void Window::objectDestroyed(GameObject&) {}

// The scene exists from the constructor on, so this may be called before open().
void Window::setInstancing(bool on) { impl_->scene.instancing = on; }
void Window::setPhysicsDebug(bool on) { impl_->scene.physicsDebug = on; }
bool Window::physicsDebug() const { return impl_->scene.physicsDebug; }
void Window::setLevelsOfDetail(bool on) { impl_->scene.levelsOfDetail = on; }
// Makes drawFrame wait for the GPU around the UI, so frames get slower while it is on.
void Window::setPassTimings(bool on) { impl_->scene.passTimings = on; }
void Window::setHalfResolutionEffects(bool on) { impl_->scene.setHalfResolutionEffects(on); }

// ---------------------------------------------------------------------------------------------
// Frontend and the app loop

Frontend::Frontend(Engine& engine)
    : engine_(&engine),
      input_(std::make_unique<InputSystem>(engine)),
      ui_(std::make_unique<UiSystem>(engine)),
      audio_(std::make_unique<AudioSystem>(engine)),
      animation_(std::make_unique<AnimationSystem>(engine)) {}

// The window goes before the input system, because its close() takes the device pump out of it.
Frontend::~Frontend() {
  gamepads_.reset();
  window_.reset();
  animation_.reset();
  audio_.reset();
  ui_.reset();
  input_.reset();
}

bool Frontend::openWindow(const WindowOptions& options, std::string* error) {
  // A window made earlier is used again; after a failure it is dropped, so window() doesn't hand
  // out one that never opened.
  if (!window_) window_ = std::make_unique<Window>(*engine_);
  if (!window_->open(options, error)) {
    window_.reset();
    return false;
  }
  // Sound and gamepads start once the window is there, so a failed open leaves them untouched.
  audio_->open(true);
  if (!gamepads_) gamepads_ = std::make_unique<Gamepads>(*engine_);
  return true;
}

// Runs until the engine is asked to quit. Returns 0 on a normal end, 1 when the window can't open
// and 2 when the screenshot failed.
int runWindowed(Engine& engine, Frontend& frontend, const WindowOptions& options,
                std::optional<ScreenshotRequest> screenshot) {
  std::string error;
  WindowOptions o = options;
  if (screenshot) o.allowOffscreen = true;  // the picture is the point, not the window
  if (!frontend.openWindow(o, &error)) {
    std::fprintf(stderr, "quillon: %s\n", error.c_str());
    return 1;
  }
  Window& w = *frontend.window();
  // Asked for before the first frame, so even a time of 0 seconds is met.
  if (screenshot) w.requestScreenshot(*screenshot);
  while (!engine.quitRequested()) engine.runFrame();
  if (w.screenshotFailed()) {
    // Whoever asked for the picture hears why there is none, not only the log file.
    std::fprintf(stderr, "quillon: screenshot %s not written: %s\n", screenshot->path.c_str(),
                 w.screenshotError().c_str());
    return 2;
  }
  return 0;
}

int runWindowed(Engine& engine, const WindowOptions& options, std::optional<ScreenshotRequest> screenshot) {
  // Lives for this call alone: window, sound and input are gone again when it returns, while the
  // engine stays with the caller.
  Frontend frontend(engine);
  return runWindowed(engine, frontend, options, std::move(screenshot));
}

// Has no parent window, so it can tell of a window that failed to open. It blocks until the box is
// dismissed, and false means it could not be shown.
bool showErrorBox(const std::string& title, const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0;
}

}  // namespace ql
