// CSpriteBufferImpl: the quad every sprite and effect program draws: four vertices of position and texture
// coordinates in a triangle strip over (0,0)-(width,height), mirrored in u or v by the flips. Shared through the
// buffer manager; its Render draws one object's image with a given matrix, colour and program list.
#pragma once

#include <glm/mat3x3.hpp>
#include <memory>
#include <vector>

#include "88.Managers/RenderMgr/BlendMode.h"

namespace CoreMath {
struct Colour;
}

namespace qor {

namespace GL {
class Mesh;
class ShaderProgram;
class Texture2D;
}  // namespace GL
class CComponentContainer;
class NShader_SpriteImpl;

class CSpriteBufferImpl {
 public:
  CSpriteBufferImpl(float width, float height, bool flip_x, bool flip_y);
  ~CSpriteBufferImpl();
  CSpriteBufferImpl(const CSpriteBufferImpl&) = delete;
  CSpriteBufferImpl& operator=(const CSpriteBufferImpl&) = delete;

  // The quad's vertices: position (x, y, z) and texture coordinates (u, v) of the strip's four corners.
  static std::vector<float> QuadVertices(float width, float height, bool flip_x, bool flip_y);

  float GetWidth() const { return _width; }
  float GetHeight() const { return _height; }
  bool IsFlipX() const { return _flip_x; }
  bool IsFlipY() const { return _flip_y; }
  const std::shared_ptr<GL::Mesh>& GetMesh() const { return _mesh; }
  // Draws the quad with the program as its uniforms and textures stand.
  void Draw(const GL::ShaderProgram& program) const;

  // Draws the state's current image with `matrix` (already scaled to the render size) and `colour` (0-255):
  // the built-in sprite program with the image transition when `programs` is empty, the one program, or the
  // programs chained through off-screen passes (the last one first). Nothing when the colour's alpha is 0.
  // A plain image on the unit quad goes through the render manager's sprite batch: drawn at once, or, while the
  // render manager holds a run of sprites open, when the run ends or the picture or GL state changes.
  // Effect programs work on the image as the state's mask lets it through (cut in an off-screen pass first); a
  // program of the object's own (a scrolling or nine-patch image) applies the mask itself.
  enum class Programs : uint8_t { effects, own };
  void Render(const CComponentContainer& state, const glm::mat4& matrix, const CoreMath::Colour& colour,
              const std::vector<NShader_SpriteImpl*>& programs, Programs kind = Programs::effects);

  // ---- Many draws of one state's picture in one pass (a particle maker's array) ----
  // What Render queues into the sprite batch for the state's picture, whatever the matrix and colour.
  struct BatchedPicture {
    std::shared_ptr<GL::Texture2D> picture;
    bool smooth = false;
    glm::mat3 texture_matrix{1.0f};
    BlendMode blend_mode;
  };
  enum class BatchAnswer : uint8_t {
    batched,       // `picture` holds it: each draw is AddBatched while the render manager's run stays open
    not_uploaded,  // the draw shows nothing yet (its upload went on, as Render's does)
    own_draw,      // Render draws it otherwise
  };
  // Render's steps for the state without its programs, up to the batch: the same questions, the same upload.
  BatchAnswer FindBatchedPicture(const CComponentContainer& state, BatchedPicture& out);
  // Render's queueing of the picture found above, into the render manager's open run (alpha above 0).
  void AddBatched(const BatchedPicture& picture, const glm::mat4& matrix, const CoreMath::Colour& colour);

 private:
  void RenderOutline(const glm::mat4& matrix) const;

  float _width;
  float _height;
  bool _flip_x;
  bool _flip_y;
  std::shared_ptr<GL::Mesh> _mesh;
};

}  // namespace qor
