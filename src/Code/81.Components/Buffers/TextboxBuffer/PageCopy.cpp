/*
 * Copies a rectangle of the bound draw framebuffer into a framebuffer of its own and back again.
 * Here gives the Place before the page draws, Take copies the pixels after it, and LayBack returns
 * them in a later frame whose Place passes Holds. The storage outlives Forget and is reused while
 * the size and depth format stay the same.
 */
#include "81.Components/Buffers/TextboxBuffer/PageCopy.h"

#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {

namespace {

// What the copies do to GL's state is no draw of the frame: the signature is left as it was.
class KeptSignature {
 public:
  KeptSignature() : _hash(GL::DrawSignature::Detail::Hash()) {}
  ~KeptSignature() { GL::DrawSignature::Detail::Hash() = _hash; }
  KeptSignature(const KeptSignature&) = delete;
  KeptSignature& operator=(const KeptSignature&) = delete;

 private:
  uint64_t _hash;
};

uint64_t NextGeneration() {
  static uint64_t generation = 0;
  return ++generation;
}

}  // namespace

CPageCopy::CPageCopy() = default;
CPageCopy::~CPageCopy() = default;

std::optional<CPageCopy::Place> CPageCopy::Here() {
  if (GL::IsScissorTestEnabled() || GL::IsStencilTestEnabled()) return std::nullopt;
  const std::optional<GL::CopyableFormats> formats = GL::BoundDrawCopyableFormats();
  if (!formats) return std::nullopt;
  return Place{GL::DrawSignature::Detail::Hash(), GL::BoundDrawFramebuffer(), GL::CurrentViewport(),
               GL::IsDepthTestEnabled(), *formats};
}

bool CPageCopy::Take(const Place& place, GL::Viewport rect) {
  // Cleared first, so every early return below leaves nothing held, even if an older copy was.
  _held = false;
  if (rect.size.x <= 0 || rect.size.y <= 0) return false;
  const KeptSignature kept_signature;
  // Without the depth test the page writes no depth: its colours alone are copied.
  const std::optional<GL::DepthFormat> depth = place.depth_test ? place.formats.depth : std::nullopt;
  if (!_target || _storage_size != rect.size || _storage_depth != depth) {
    // With float32 depth, 100 x 50 pixels are charged 5000 * (4 + 4) = 40000 bytes.
    const uint64_t depth_bytes = !depth ? 0 : *depth == GL::DepthFormat::float32 ? 4 : 8;
    // The old charge and storage go before the new charge is requested, so the two never count
    // together. After a refusal _target stays null, which brings the next Take here again whatever
    // its size.
    _charge.Set(0);
    _target.reset();
    _colour.reset();
    _depth.reset();
    if (!_charge.TryGrow(static_cast<uint64_t>(rect.size.x) * static_cast<uint64_t>(rect.size.y) * (4 + depth_bytes),
                         "the copy of a text page"))
      return false;
    // Made while the target is kept: attaching binds the new framebuffer.
    const GL::KeptDrawTarget kept_target;
    _colour = std::make_unique<GL::Texture2D>();
    _colour->setStorage(1, GL::PixelFormat::RGBA8, rect.size).setWrappingClampToEdge();
    _colour->setSmooth(false);
    _target = std::make_unique<GL::Framebuffer>(GL::Viewport{{0, 0}, rect.size});
    _target->attachColourTexture(*_colour, 0);
    if (depth) {
      _depth = std::make_unique<GL::Renderbuffer>();
      _depth->setStorage(*depth, rect.size);
      _target->attachDepthRenderbuffer(*_depth);
    }
    _storage_size = rect.size;
    _storage_depth = depth;
  }
  GL::CopyWithBoundDrawFramebuffer(*_target, rect, depth.has_value(), true);
  _place = place;
  _rect = rect;
  _generation = NextGeneration();
  _held = true;
  return true;
}

// Needs a held copy, as _target is null until storage has been made.
void CPageCopy::LayBack(bool probing) const {
  // Signed before KeptSignature saves the hash, so this draw stays in the signature.
  GL::DrawSignature::AddDraw(_generation);
  if (probing) return;
  const KeptSignature kept_signature;
  GL::CopyWithBoundDrawFramebuffer(*_target, _rect, _storage_depth.has_value(), false);
}

}  // namespace qor
