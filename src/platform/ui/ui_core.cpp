// Colours, textures, sprites, the screen size and the UI events.
#include <algorithm>
#include <cmath>

#include "platform/render/gpu_garbage.h"
#include "platform/ui.h"
#include "platform/web.h"

namespace ql {

namespace {
// Holds the basic UI data and the event lists behind UI controls. Encoded bytes pass through
// decodeImage into a Texture, a Sprite names a rectangle of that texture, and uv() turns the
// rectangle into the fractions a draw command carries. The screen size and the never-sleep flag
// are file-wide state, put back to their starting values by the reset callback. UiEvent and
// UiBoolEvent send named messages to game objects first, then run plain listeners, and report how
// many were reached.
std::uint32_t channel(float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
int gScreenWidth = 1280;
int gScreenHeight = 720;
bool gNeverSleep = false;
// These values repeat the initialisers above, so a changed default has to be changed in both
// places.
StaticReset gScreenReset([] {
  gScreenWidth = 1280;
  gScreenHeight = 720;
  gNeverSleep = false;
});
}  // namespace

// Red lands in the lowest byte and alpha in the highest. Parts outside 0 to 1 are clamped first,
// so none can spill into its neighbour: opaque red gives 0xFF0000FF, and 0.5 becomes 127.5,
// rounded to 128.
std::uint32_t Color::packed() const { return channel(r) | (channel(g) << 8) | (channel(b) << 16) | (channel(a) << 24); }

// ---------------------------------------------------------------------------------------------
// Texture

Texture::Texture(int width, int height)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      rgba_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 255) {}

Texture::Texture(Image image) { setPixels(std::move(image)); }

Texture::~Texture() {
  if (gpuId) detail::freeTexture(gpuId, gpuContext);
}

std::shared_ptr<Texture> Texture::fromImage(Image image) { return std::make_shared<Texture>(std::move(image)); }

std::shared_ptr<Texture> Texture::fromBytes(const std::string& bytes, std::string* error) {
  Image image;
  if (!decodeImage(bytes, image, error)) return nullptr;
  return fromImage(std::move(image));
}

const std::shared_ptr<Texture>& Texture::white() {
  // The sized constructor fills its pixels with 255, so this is one opaque white pixel. Callers
  // share the same object, so changing its pixels would change it for all of them.
  static const std::shared_ptr<Texture> kWhite = std::make_shared<Texture>(1, 1);
  return kWhite;
}

bool Texture::loadImage(const std::string& bytes, std::string* error) {
  // Decoding goes into a local image, so bad data leaves the current pixels and version untouched.
  Image image;
  if (!decodeImage(bytes, image, error)) return false;
  setPixels(std::move(image));
  return true;
}

void Texture::setPixels(Image image) {
  const std::size_t expected =
      static_cast<std::size_t>(std::max(0, image.width)) * static_cast<std::size_t>(std::max(0, image.height)) * 4;
  // Makes the buffer match the stated size: a short one is padded with 255 and a long one is cut.
  // A 2x2 image with 12 bytes gets 4 more, which makes its last pixel opaque white.
  if (image.rgba.size() != expected) image.rgba.resize(expected, 255);
  width_ = std::max(0, image.width);
  height_ = std::max(0, image.height);
  rgba_ = std::move(image.rgba);
  // The count moves with each replacement, so a holder of an older copy can tell that it is stale.
  ++version_;
}

// ---------------------------------------------------------------------------------------------
// Sprite

Sprite Sprite::create(TexturePtr texture, glm::vec2 pivot, float pixelsPerUnit) {
  // The size has to be read before the pointer is moved on in the return below, because the move
  // leaves it empty.
  Rect whole(0, 0, texture ? static_cast<float>(texture->width()) : 0.0f,
             texture ? static_cast<float>(texture->height()) : 0.0f);
  return create(std::move(texture), whole, pivot, pixelsPerUnit);
}

Sprite Sprite::create(TexturePtr texture, Rect rect, glm::vec2 pivot, float pixelsPerUnit) {
  Sprite s;
  s.texture = std::move(texture);
  s.rect = rect;
  s.pivot = pivot;
  s.pixelsPerUnit = pixelsPerUnit;
  return s;
}

glm::vec4 Sprite::uv() const {
  // Without a usable size the full range is returned, which also avoids dividing by zero.
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return {0, 0, 1, 1};
  const float w = static_cast<float>(texture->width());
  const float h = static_cast<float>(texture->height());
  // For a 64x32 texture and a rectangle at (16, 8) sized 32x16, this gives (0.25, 0.25, 0.75,
  // 0.75).
  return {rect.x / w, rect.y / h, rect.xMax() / w, rect.yMax() / h};
}

// ---------------------------------------------------------------------------------------------
// Screen

int Screen::width() { return gScreenWidth; }
int Screen::height() { return gScreenHeight; }
void Screen::setSize(int width, int height) {
  // At least 1 each way, so a window reported as 0 high still gives a size that can be divided by.
  gScreenWidth = std::max(1, width);
  gScreenHeight = std::max(1, height);
}
void Screen::setNeverSleep(bool on) { gNeverSleep = on; }
bool Screen::neverSleep() { return gNeverSleep; }

// ---------------------------------------------------------------------------------------------
// Events

void UiEvent::addCall(Ref<GameObject> target, std::string operation, std::any arg) {
  calls_.push_back({std::move(target), std::move(operation), std::move(arg)});
}

int UiEvent::invoke() {
  int reached = 0;
  // Copies: a handler may rewire the event it is called from.
  const auto calls = calls_;
  const auto listeners = listeners_;
  for (const Call& c : calls) {
    GameObject* target = c.target.get();
    // Checked at each call's own turn, since an earlier handler in this loop may have destroyed
    // the target.
    if (!target || target->destroyed()) continue;
    if (target->sendMessage(c.operation, c.arg) > 0) {
      ++reached;
    } else {
      // A live target that does not handle the operation is logged and left out of the count.
      log::engine("UI call '" + c.operation + "' has no receiver on '" + target->name() + "'");
    }
  }
  for (const auto& fn : listeners) {
    fn();
    ++reached;
  }
  return reached;
}

void UiBoolEvent::addCall(Ref<GameObject> target, std::string operation) {
  calls_.push_back({std::move(target), std::move(operation), {}});
}

void UiBoolEvent::addCall(Ref<GameObject> target, std::string operation, std::any fixedArg) {
  calls_.push_back({std::move(target), std::move(operation), std::move(fixedArg)});
}

int UiBoolEvent::invoke(bool value) {
  int reached = 0;
  const auto calls = calls_;
  const auto listeners = listeners_;
  for (const Call& c : calls) {
    GameObject* target = c.target.get();
    if (!target || target->destroyed()) continue;
    // A stored argument wins over the event's value: a call fixed to false sends false even on
    // invoke(true). An empty fixedArg counts as none, so the live value is sent. Listeners below
    // get the live value in either case.
    const std::any arg = c.fixedArg.has_value() ? c.fixedArg : std::any(value);
    if (target->sendMessage(c.operation, arg) > 0) {
      ++reached;
    } else {
      log::engine("UI call '" + c.operation + "' has no receiver on '" + target->name() + "'");
    }
  }
  for (const auto& fn : listeners) {
    fn(value);
    ++reached;
  }
  return reached;
}

}  // namespace ql
