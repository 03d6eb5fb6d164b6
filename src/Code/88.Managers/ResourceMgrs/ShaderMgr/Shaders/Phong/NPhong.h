// Shaders::NPhong: the program that draws 3D model meshes, unlit or lit by point lights (diffuse only, each light
// weighted by its colour's alpha), with a model colour that multiplies every fragment. Built by the model buffer
// in four variants; the setters follow the conditions of the flags and light count it was built with.
#pragma once

#include <cstdint>
#include <glm/fwd.hpp>
#include <span>
#include <string>

#include "90.Utility/GL/ShaderProgram.h"

namespace qor {
namespace GL {
class Texture2D;
}

namespace Shaders {

class NPhong : public GL::ShaderProgram {
 public:
  enum class Flag : uint16_t {
    AmbientTexture = 0x1,
    DiffuseTexture = 0x2,
    SpecularTexture = 0x4,
    AlphaMask = 0x8,
    NormalTexture = 0x10,
    VertexColor = 0x20,
    TextureTransformation = 0x40,
    ObjectId = 0x80,
    InstancedObjectId = 0x180,
    InstancedTransformation = 0x200,
    InstancedTextureOffset = 0x440,
  };
  using Flags = uint16_t;

  // Generic vertex attribute locations, shared with the model buffer's mesh compiler.
  static constexpr unsigned kPosition = 0;
  static constexpr unsigned kTextureCoordinates = 1;
  static constexpr unsigned kColor = 2;
  static constexpr unsigned kTangent = 3;
  static constexpr unsigned kBitangent = 4;
  static constexpr unsigned kNormal = 5;

  explicit NPhong(Flags flags = 0, uint32_t light_count = 1);

  Flags flags() const { return _flags; }
  bool has(Flag flag) const { return (_flags & static_cast<Flags>(flag)) == static_cast<Flags>(flag); }
  uint32_t lightCount() const { return _light_count; }
  bool isTextured() const;

  NPhong& setTransformationMatrix(const glm::mat4& matrix);
  NPhong& setProjectionMatrix(const glm::mat4& matrix);
  NPhong& setNormalMatrix(const glm::mat3& matrix);
  NPhong& setTextureMatrix(const glm::mat3& matrix);
  NPhong& setAmbientColor(const glm::vec4& colour);
  NPhong& setDiffuseColor(const glm::vec4& colour);
  NPhong& setSpecularColor(const glm::vec4& colour);
  NPhong& setShininess(float shininess);
  NPhong& setAlphaMask(float mask);
  NPhong& setObjectId(uint32_t id);
  NPhong& setLightPositions(std::span<const glm::vec3> positions);
  NPhong& setLightPosition(uint32_t id, const glm::vec3& position);
  NPhong& setLightColors(std::span<const glm::vec4> colours);
  NPhong& setLightColor(uint32_t id, const glm::vec4& colour);
  NPhong& setModelColour(const glm::vec4& colour);
  NPhong& bindAmbientTexture(const GL::Texture2D& texture);
  NPhong& bindDiffuseTexture(const GL::Texture2D& texture);
  NPhong& bindSpecularTexture(const GL::Texture2D& texture);
  NPhong& bindNormalTexture(const GL::Texture2D& texture);
  // Units 0 to 3; a null texture leaves its unit as it is.
  NPhong& bindTextures(const GL::Texture2D* ambient, const GL::Texture2D* diffuse, const GL::Texture2D* specular,
                       const GL::Texture2D* normal);

  // The flag set as the debug output prints it: "Shaders::NPhong::Flag::AmbientTexture|..." or
  // "Shaders::NPhong::Flags{}".
  static std::string FlagsText(Flags flags);
  // The two generated sources (defines and program text, without the version line), for checks.
  static std::string VertexSource(Flags flags, uint32_t light_count);
  static std::string FragmentSource(Flags flags, uint32_t light_count);

 private:
  Flags _flags;
  uint32_t _light_count;
  int _transformation_matrix = 0;
  int _projection_matrix = 1;
  int _normal_matrix = 2;
  int _texture_matrix = 3;
  int _ambient_color = 4;
  int _diffuse_color = 5;
  int _specular_color = 6;
  int _shininess = 7;
  int _alpha_mask = 8;
  int _object_id = 9;
  int _light_positions = 10;
  int _light_colors;  // 10 + light count
  int _model_colour = 90;
};

}  // namespace Shaders
}  // namespace qor
