// CModelBuffer: one 3D model file of the project (binary glTF, ".glb"), imported once into GL meshes and textures
// under a small scene tree of its own, and drawn for any number of model objects through four Phong programs
// (coloured or textured, lit by the scene's lights or not). Pooled by CBufferMgr per path; drawn by NModel.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "81.Components/Component.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "Common.h"

class NStream;

namespace qor {

namespace GL {
class Mesh;
class Texture2D;
}  // namespace GL
namespace Shaders {
class NPhong;
}
class NObj;
class ModelDrawable;
struct ModelSceneObject;

class CModelBuffer final : public CComponent {
 public:
  // The light slots of the lit programs: the most lights a model draw takes (NLight::g_max_lights).
  static constexpr int max_lights = 12;
  uint8_t UsedPasses() const override { return PassesOverriddenBy<CModelBuffer>(); }
  // A program with the model colour last given to it.
  struct Program {
    std::unique_ptr<Shaders::NPhong> program;
    glm::vec4 model_colour{0.0f};
  };
  // One mesh of the file: a GL mesh per primitive with the material that primitive names (-1 for none).
  struct MeshPart {
    std::shared_ptr<GL::Mesh> mesh;
    int material = -1;
  };
  using MeshEntry = std::vector<MeshPart>;

  CModelBuffer();
  ~CModelBuffer() override;
  CModelBuffer(const CModelBuffer&) = delete;
  CModelBuffer& operator=(const CModelBuffer&) = delete;
  std::unique_ptr<CComponent> Clone() const override { return nullptr; }

  // Model files have y up the model, the engine's y grows down the screen: meshes are drawn mirrored in their
  // local y by this matrix, between the object's matrix and the file's coordinates.
  static const glm::mat4& MirrorY();
  // A new buffer with the model loaded; null when the file cannot be loaded (logged).
  static std::shared_ptr<CModelBuffer> getNewResource(const tstring& path);
  // The path as the script gave it (a file name below "Models/"); true when the model is ready to draw.
  bool loadModelFromFile(const tstring& path);
  // Draws the model for the object (its CRenderable, CTransform and CColour), lit while light_mode is not 0.
  void Render(NObj& owner);
  // The model file's project path as its stream records it; "" (a failed check) before a model is loaded.
  tstring getFilepathFromQorRoot() const;

  // The drawables in drawing order, a primitive each; for checks, the mesh and texture arrays.
  const std::vector<ModelDrawable*>& GetDrawables() const { return _drawables; }
  const std::vector<MeshEntry>& GetMeshes() const { return _meshes; }
  const std::vector<std::shared_ptr<GL::Texture2D>>& GetTextures() const { return _textures; }
  // What one model object of this file draws every frame: a primitive for each drawable, and these vertices.
  uint64_t GetDrawnVertices() const { return _drawn_vertices; }

  // The current programs: lit while light_mode is not 0.
  Program& CurrentColouredProgram();
  Program& CurrentTexturedProgram();
  const glm::mat4& GetProjection() const { return _projection; }

 private:
  friend class ModelImporter;

  Program _coloured_lit;
  Program _textured_lit;
  Program _coloured_unlit;
  Program _textured_unlit;
  std::vector<MeshEntry> _meshes;
  std::vector<std::shared_ptr<GL::Texture2D>> _textures;
  std::unique_ptr<ModelSceneObject> _scene;
  ModelSceneObject* _model_root = nullptr;
  ModelSceneObject* _camera_object = nullptr;
  bool _has_camera = false;
  glm::mat4 _projection{1.0f};
  std::vector<ModelDrawable*> _drawables;
  uint64_t _drawn_vertices = 0;
  std::shared_ptr<NStream> _stream;
  // What the textures, meshes, scene objects and drawables take, in the media total.
  DecodeBudget::Charge _charge{DecodeBudget::Kind::media_total};

  // Uploads the lights to both lit programs; false when there are more than the programs take.
  bool UploadLights(const glm::mat4& view);
};

}  // namespace qor
