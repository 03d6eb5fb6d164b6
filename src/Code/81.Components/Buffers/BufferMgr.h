// CBufferMgr: the draw resources many objects share, made on first request and kept until nothing else holds
// them: the unit sprite quad, pairs of off-screen targets for multi-pass sprite drawing, the two samplers sprite
// draws filter through, (joining with their buffers) glyph quads and model buffers, and movie decoders and model
// files read ahead on the loading thread; and the stamp of changes to what glyph faces draw. Created by
// CoreMgr::InitManagers after the render manager; main thread (the stamp counts on any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "90.Utility/Singleton/Singleton.h"

namespace qor {

namespace GL {
class Sampler;
}
class CFaceBufferImpl;
class CModelBuffer;
class CSpriteBufferImpl;
class PreparedModels;
class PreparedMovies;
class Glyph;

class CBufferMgr : public CoreUtility::Singleton<CBufferMgr> {
 public:
  // Two targets of one pixel size and the matrix that draws a quad of that size over them exactly.
  struct RenderResource;

  CBufferMgr();
  virtual ~CBufferMgr();
  CBufferMgr(const CBufferMgr&) = delete;
  CBufferMgr& operator=(const CBufferMgr&) = delete;

  // The glyph quad for the glyph's image size and the outline thickness (0 for the fill), built from the first
  // glyph that asks.
  std::shared_ptr<CFaceBufferImpl> GetFaceBufferImpl(const Glyph& glyph, int32_t thickness);
  // The sprite quad of that size, without flips (the sprite buffer asks for 1 x 1).
  std::shared_ptr<CSpriteBufferImpl> GetSpriteBufferImpl(int32_t width, int32_t height);
  std::shared_ptr<RenderResource> GetRenderResource(int32_t width, int32_t height);
  // The model buffer of the project path, loading the file at the first request (and again after a failed
  // load); null when it cannot be loaded.
  std::shared_ptr<CModelBuffer> GetModelBuffer(const std::wstring& path);
  // The sampler of a smooth (linear) or a pixelated (nearest) draw, made at the first request.
  const GL::Sampler& GetSampler(bool smooth);
  // Movie decoders opened ahead on the loading thread; shared with the fetch steps that fill it.
  const std::shared_ptr<PreparedMovies>& GetPreparedMovies() const { return _prepared_movies; }
  // Model files read ahead on the loading thread; shared with the fetch steps that fill it.
  const std::shared_ptr<PreparedModels>& GetPreparedModels() const { return _prepared_models; }
  // Empties every slot whose resource nobody else holds, and drops the movie decoders and model files nobody took;
  // the next request builds them again.
  void ReleaseUnused();

  // Counts the changes to what glyph faces draw (CFaceBuffer::NoteDrawnChange): a text drawn again after no
  // change since it read the count draws what it drew before. Faces are styled on the loading thread too (saved
  // text boxes); the loading workers stop before this manager goes.
  uint64_t FaceChanges() const { return _face_changes.load(std::memory_order_relaxed); }
  void NoteFaceChange() { _face_changes.fetch_add(1, std::memory_order_relaxed); }

 private:
  template <class T>
  using BySize = std::unordered_map<int32_t, std::unordered_map<int32_t, std::shared_ptr<T>>>;

  // Keyed by glyph rectangle width, height and outline thickness.
  std::unordered_map<int32_t, BySize<CFaceBufferImpl>> _face_buffers;
  BySize<CSpriteBufferImpl> _sprite_buffers;
  std::unordered_map<std::wstring, std::shared_ptr<CModelBuffer>> _model_buffers;
  BySize<RenderResource> _render_resources;
  std::unique_ptr<GL::Sampler> _samplers[2];  // nearest, linear
  std::shared_ptr<PreparedMovies> _prepared_movies;
  std::shared_ptr<PreparedModels> _prepared_models;
  std::atomic<uint64_t> _face_changes{0};
};

}  // namespace qor
