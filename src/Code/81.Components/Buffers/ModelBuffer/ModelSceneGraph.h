// The model buffer's scene tree: objects with a local transformation, owned children and an optional drawable,
// and the two drawables (a mesh in one colour, a mesh with a texture). Used by CModelBuffer only.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

namespace qor {

namespace GL {
class Mesh;
class Texture2D;
}  // namespace GL
class CModelBuffer;

class ModelDrawable;

struct ModelSceneObject {
  glm::mat4 transformation{1.0f};
  ModelSceneObject* parent = nullptr;
  std::vector<std::unique_ptr<ModelSceneObject>> children;
  std::vector<std::unique_ptr<ModelDrawable>> drawables;

  ModelSceneObject& AddChild(const glm::mat4& local);
  // The transformation relative to the scene: the parents' chain times this object's own.
  glm::mat4 AbsoluteTransformation() const;
};

class ModelDrawable {
 public:
  ModelDrawable(CModelBuffer& buffer, ModelSceneObject& object, std::shared_ptr<GL::Mesh> mesh)
      : _buffer(buffer), _object(object), _mesh(std::move(mesh)) {}
  virtual ~ModelDrawable() = default;
  ModelSceneObject& object() const { return _object; }
  // Draws with M, the transformation relative to the camera.
  virtual void draw(const glm::mat4& transformation) = 0;
  virtual bool isTextured() const = 0;

 protected:
  CModelBuffer& _buffer;
  ModelSceneObject& _object;
  std::shared_ptr<GL::Mesh> _mesh;
};

class ColoredDrawable final : public ModelDrawable {
 public:
  ColoredDrawable(CModelBuffer& buffer, ModelSceneObject& object, std::shared_ptr<GL::Mesh> mesh,
                  const glm::vec4& colour)
      : ModelDrawable(buffer, object, std::move(mesh)), _colour(colour) {}
  void draw(const glm::mat4& transformation) override;
  bool isTextured() const override { return false; }
  const glm::vec4& colour() const { return _colour; }

 private:
  glm::vec4 _colour;
};

class TexturedDrawable final : public ModelDrawable {
 public:
  TexturedDrawable(CModelBuffer& buffer, ModelSceneObject& object, std::shared_ptr<GL::Mesh> mesh,
                   std::shared_ptr<GL::Texture2D> texture)
      : ModelDrawable(buffer, object, std::move(mesh)), _texture(std::move(texture)) {}
  void draw(const glm::mat4& transformation) override;
  bool isTextured() const override { return true; }

 private:
  std::shared_ptr<GL::Texture2D> _texture;
};

}  // namespace qor
