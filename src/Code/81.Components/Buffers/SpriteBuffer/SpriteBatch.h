// CSpriteBatch: plain sprite draws (the built-in sprite program without an image transition or a mask, on the
// unit quad) collected while they share one picture and filter, then drawn in order by one instanced draw. The GL state
// they draw under (target, blend mode, depth test) is the caller's: whoever changes it draws what waits first.
// Owned by the render manager; main thread.
#pragma once

#include <cstdint>
#include <glm/fwd.hpp>
#include <memory>
#include <vector>

namespace qor {

namespace GL {
class Buffer;
class Mesh;
class Texture2D;
}  // namespace GL
class NShader_SpriteBatchImpl;

class CSpriteBatch {
 public:
  CSpriteBatch();
  ~CSpriteBatch();
  CSpriteBatch(const CSpriteBatch&) = delete;
  CSpriteBatch& operator=(const CSpriteBatch&) = delete;

  // Queues one sprite: its picture and whether it is filtered smoothly, the unit quad's matrix, the colour (0 to 1)
  // and the texture matrix of its frame. A sprite with another picture or filter draws what waits first.
  void Add(const std::shared_ptr<GL::Texture2D>& picture, bool smooth, const glm::mat4& matrix, const glm::vec4& colour,
           const glm::mat3& texture_matrix);
  // Draws what waits, in the order it came, and empties the batch; nothing when nothing waits.
  void Flush();
  bool IsEmpty() const { return _count == 0; }
  int PendingCount() const { return _count; }
  // How many draws Flush has issued.
  uint32_t GetDrawCalls() const { return _draw_calls; }

 private:
  // The GL objects, made at the first draw.
  void MakeGlObjects();

  std::vector<float> _instances;
  int _count = 0;
  std::shared_ptr<GL::Texture2D> _picture;
  bool _smooth = false;
  std::unique_ptr<NShader_SpriteBatchImpl> _program;
  std::shared_ptr<GL::Buffer> _instance_buffer;
  std::shared_ptr<GL::Mesh> _mesh;
  uint32_t _draw_calls = 0;
};

}  // namespace qor
