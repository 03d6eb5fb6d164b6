// The shared draw resources: creation on first request and release of the unused ones.
#include "81.Components/Buffers/BufferMgr.h"

#include "81.Components/Buffers/BufferMgr_RenderResource.h"
#include "81.Components/Buffers/FaceBuffer/FaceBufferImpl.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "81.Components/Buffers/ModelBuffer/PreparedModels.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBufferImpl.h"
#include "81.Components/Buffers/VideoBuffer/PreparedMovies.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/Matrices.h"
#include "90.Utility/GL/Sampler.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// Builds both targets at once, each texture with a single level of w by h pixels and a viewport
// covering it whole.
std::shared_ptr<CBufferMgr::RenderResource> MakeRenderResource(int32_t w, int32_t h) {
  auto resource = std::make_shared<CBufferMgr::RenderResource>();
  // Two are needed because a pass cannot sample the texture it is drawing into: one is read while
  // the other is written, then they swap.
  for (int i = 0; i < 2; ++i) {
    resource->textures[i] = std::make_shared<GL::Texture2D>();
    resource->textures[i]->setStorage(1, GL::PixelFormat::RGBA8, {w, h});
    resource->frame_buffers[i] = std::make_shared<GL::Framebuffer>(GL::Viewport{{0, 0}, {w, h}});
    resource->frame_buffers[i]->attachColourTexture(*resource->textures[i], 0);
  }
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  // The view is centred on the middle of the target, with up along negative y so that y grows
  // downwards. For 200 by 100 the eye stands at (100, 50, 0), and a quad from (0, 0) to (200, 100)
  // fills the target.
  resource->pass_matrix = GL::OrthographicProjection({fw, fh}, -100.0f, 100.0f) *
                          glm::inverse(GL::LookAtPlacement({fw / 2, fh / 2, 0}, {fw / 2, fh / 2, 1}, {0, -1, 0}));
  return resource;
}

// A count of 1 means that only the pool holds the resource. The keys stay behind with an empty
// slot, which the getters treat like a size never asked for.
template <class Pool>
void EmptyUnusedSlots(Pool& pool) {
  for (auto& [width, by_height] : pool)
    for (auto& [height, slot] : by_height)
      if (slot.use_count() <= 1) slot.reset();
}

}  // namespace

// The two read-ahead stores are made here and not on demand, because their getters hand out the
// pointer as it is.
CBufferMgr::CBufferMgr()
    : _prepared_movies(std::make_shared<PreparedMovies>()), _prepared_models(std::make_shared<PreparedModels>()) {}

// Resources still held elsewhere live on until their last holder lets go.
CBufferMgr::~CBufferMgr() {
  _render_resources.clear();
  _model_buffers.clear();
  _sprite_buffers.clear();
  _face_buffers.clear();
}

// A glyph image of 20 by 30 with thickness 2 uses slot [20][30][2]. Indexing creates an empty slot
// when there is none, and the reference lets the new quad be stored straight into it.
std::shared_ptr<CFaceBufferImpl> CBufferMgr::GetFaceBufferImpl(const Glyph& glyph, int32_t thickness) {
  std::shared_ptr<CFaceBufferImpl>& slot = _face_buffers[glyph.textureRect.width][glyph.textureRect.height][thickness];
  if (!slot) slot = std::make_shared<CFaceBufferImpl>(glyph, thickness);
  return slot;
}

std::shared_ptr<CSpriteBufferImpl> CBufferMgr::GetSpriteBufferImpl(int32_t width, int32_t height) {
  std::shared_ptr<CSpriteBufferImpl>& slot = _sprite_buffers[width][height];
  if (!slot)
    slot = std::make_shared<CSpriteBufferImpl>(static_cast<float>(width), static_cast<float>(height), false, false);
  return slot;
}

std::shared_ptr<CBufferMgr::RenderResource> CBufferMgr::GetRenderResource(int32_t width, int32_t height) {
  std::shared_ptr<RenderResource>& slot = _render_resources[width][height];
  if (!slot) slot = MakeRenderResource(width, height);
  return slot;
}

// Looks up with find instead of indexing, so a failed load leaves no entry and the next request
// tries the file again.
std::shared_ptr<CModelBuffer> CBufferMgr::GetModelBuffer(const std::wstring& path) {
  if (const auto found = _model_buffers.find(path); found != _model_buffers.end()) return found->second;
  std::shared_ptr<CModelBuffer> loaded = CModelBuffer::getNewResource(path);
  if (loaded) _model_buffers.emplace(path, loaded);
  return loaded;
}

// The sampler belongs to the manager and ReleaseUnused leaves it alone, so the reference holds
// until the manager is destroyed.
const GL::Sampler& CBufferMgr::GetSampler(bool smooth) {
  std::unique_ptr<GL::Sampler>& slot = _samplers[smooth ? 1 : 0];
  if (!slot) slot = std::make_unique<GL::Sampler>(smooth);
  return *slot;
}

void CBufferMgr::ReleaseUnused() {
  // Face quads have one more level of keys: the outer one is the width, and each inner pool runs
  // by height and then thickness.
  for (auto& [width, by_height] : _face_buffers) EmptyUnusedSlots(by_height);
  EmptyUnusedSlots(_sprite_buffers);
  EmptyUnusedSlots(_render_resources);
  // Whole entries go here, since GetModelBuffer returns whatever it finds and an emptied slot
  // would look like a failed load.
  std::erase_if(_model_buffers, [](const auto& entry) { return entry.second.use_count() <= 1; });
  _prepared_movies->Clear();
  _prepared_models->Clear();
}

}  // namespace qor
