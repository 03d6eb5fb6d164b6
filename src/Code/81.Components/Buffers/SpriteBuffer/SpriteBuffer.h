// CSpriteBuffer: the component that draws an object's current image (its CSpriteAnimationCtrl's frame) as the
// shared unit quad, stretched to the render size and placed by the world-view-projection matrix, through the
// built-in sprite program or the programs of the object's stacked effect shaders. Held by sprites, masks, tile
// sprites, particles, characters, buttons and the cursor, and called from their Render.
#pragma once

#include <cstdint>
#include <glm/fwd.hpp>
#include <memory>
#include <vector>

#include "81.Components/Component.h"

namespace qor {

enum class CameraRelationship : int32_t;
class CComponentContainer;
class CSpriteBufferImpl;
class CTransform;
class NObj;
class NShader_SpriteImpl;

class CSpriteBuffer final : public CComponent {
 public:
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CSpriteBuffer>(); }
  using Programs = std::vector<NShader_SpriteImpl*>;

  CSpriteBuffer();
  ~CSpriteBuffer() override;
  // A copy shares the quad.
  CSpriteBuffer(const CSpriteBuffer&);
  CSpriteBuffer& operator=(const CSpriteBuffer&);
  std::unique_ptr<CComponent> Clone() const override { return std::make_unique<CSpriteBuffer>(*this); }

  // Draws through the programs of the object's effect shaders (the built-in program when there are none).
  void Render(NObj& obj);
  // For objects that draw through programs of their own (scrolling and nine-patch images).
  void RenderWithShaders(NObj& obj, const Programs& programs);
  // As Render, the picture moved by `by` in world units, the object's transform left as it is (for an object
  // without a parent, whose world matrix is its own placement: the mouse cursor).
  void RenderMoved(NObj& obj, const glm::vec3& by);
  // As Render, the image (its CSpriteAnimationCtrl and CMask) taken from `picture` instead of the object's state,
  // which places and colours it (a mask's overlay).
  void RenderPicture(NObj& obj, const CComponentContainer& picture);
  // With `moved`, the world matrix is translated by it first; with `picture`, the image is that container's;
  // `own_programs`: the programs are the object's own and apply its mask themselves.
  void RenderActual(NObj& obj, const Programs& programs, const glm::vec3* moved = nullptr,
                    const CComponentContainer* picture = nullptr, bool own_programs = false);
  // The camera's world-view-projection of the transform in the relationship (local pixels to the target);
  // without a camera manager, what the reset camera sees.
  static glm::mat4 WorldViewProjection(const CTransform& transform, CameraRelationship relationship);
  // The same for a world matrix given (an object that is not turned against the camera: neither lock_y nor
  // lock_xy).
  static glm::mat4 WorldViewProjection(const glm::mat4& world, CameraRelationship relationship);

 private:
  std::shared_ptr<CSpriteBufferImpl> impl;
};

}  // namespace qor
