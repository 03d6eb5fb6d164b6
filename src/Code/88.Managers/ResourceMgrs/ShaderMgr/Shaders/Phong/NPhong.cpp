// The Phong program: generated defines, the two stage texts, uniform look-up and setters.
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Phong/NPhong.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string_view>

#include "90.Utility/GL/Texture2D.h"

namespace qor::Shaders {
namespace {

// The macros the stage texts use, for GLSL ES 3.00 (GL_ES the compiler defines itself; explicit uniform locations
// and sampler bindings need 3.1, so uniforms are found by name and samplers tied to their units after linking).
constexpr std::string_view kCompatibility =
    "#define NEW_GLSL\n"
    "#define EXPLICIT_ATTRIB_LOCATION\n"
    "#define RUNTIME_CONST\n";

// Both stages get this same list, and a mesh must feed its attributes at these numbers. A matrix
// takes one location per column, so the mat4 at 8 fills 8 to 11, the mat3 at 12 fills 12 to 14,
// and the texture offset follows at 15. Moving one of them means checking these ranges for
// overlap. Location 4 appears twice, but the vertex text declares only the object ID there.
constexpr std::string_view kLocations =
    "#define POSITION_ATTRIBUTE_LOCATION 0\n"
    "#define TEXTURECOORDINATES_ATTRIBUTE_LOCATION 1\n"
    "#define COLOR_ATTRIBUTE_LOCATION 2\n"
    "#define TANGENT_ATTRIBUTE_LOCATION 3\n"
    "#define BITANGENT_ATTRIBUTE_LOCATION 4\n"
    "#define OBJECT_ID_ATTRIBUTE_LOCATION 4\n"
    "#define NORMAL_ATTRIBUTE_LOCATION 5\n"
    "#define TRANSFORMATION_MATRIX_ATTRIBUTE_LOCATION 8\n"
    "#define NORMAL_MATRIX_ATTRIBUTE_LOCATION 12\n"
    "#define TEXTURE_OFFSET_ATTRIBUTE_LOCATION 15\n"
    "#define COLOR_OUTPUT_ATTRIBUTE_LOCATION 0\n"
    "#define OBJECT_ID_OUTPUT_ATTRIBUTE_LOCATION 1\n";

// Lighting is worked out in camera space: cameraDirection is minus the transformed position, which
// holds only with the camera at the origin. So transformationMatrix must lead to camera space, and
// lightPositions must already be in it. Every input and output sits behind the same macros as its
// use, and with LIGHT_COUNT 0 normals and light directions drop out altogether. An instanced
// texture offset is added before the texture matrix, so that matrix scales and rotates the offset
// too.
constexpr std::string_view kVertexText = R"(
layout(location = POSITION_ATTRIBUTE_LOCATION) in highp vec4 position;
#if LIGHT_COUNT
layout(location = NORMAL_ATTRIBUTE_LOCATION) in mediump vec3 normal;
#ifdef NORMAL_TEXTURE
layout(location = TANGENT_ATTRIBUTE_LOCATION) in mediump vec3 tangent;
#endif
#endif
#ifdef TEXTURED
layout(location = TEXTURECOORDINATES_ATTRIBUTE_LOCATION) in mediump vec2 textureCoordinates;
out mediump vec2 interpolatedTextureCoordinates;
#endif
#ifdef VERTEX_COLOR
layout(location = COLOR_ATTRIBUTE_LOCATION) in lowp vec4 vertexColor;
out lowp vec4 interpolatedVertexColor;
#endif
#ifdef INSTANCED_OBJECT_ID
layout(location = OBJECT_ID_ATTRIBUTE_LOCATION) in highp uint instanceObjectId;
flat out highp uint interpolatedInstanceObjectId;
#endif
#ifdef INSTANCED_TRANSFORMATION
layout(location = TRANSFORMATION_MATRIX_ATTRIBUTE_LOCATION) in highp mat4 instancedTransformationMatrix;
layout(location = NORMAL_MATRIX_ATTRIBUTE_LOCATION) in highp mat3 instancedNormalMatrix;
#endif
#ifdef INSTANCED_TEXTURE_OFFSET
layout(location = TEXTURE_OFFSET_ATTRIBUTE_LOCATION) in mediump vec2 instancedTextureOffset;
#endif

uniform highp mat4 transformationMatrix;
uniform highp mat4 projectionMatrix;
#ifdef TEXTURE_TRANSFORMATION
uniform mediump mat3 textureMatrix;
#endif
#if LIGHT_COUNT
uniform mediump mat3 normalMatrix;
uniform highp vec3 lightPositions[LIGHT_COUNT];
out mediump vec3 transformedNormal;
#ifdef NORMAL_TEXTURE
out mediump vec3 transformedTangent;
#endif
out highp vec3 lightDirections[LIGHT_COUNT];
out highp vec3 cameraDirection;
#endif

void main() {
#ifdef INSTANCED_TRANSFORMATION
  highp vec4 position4 = transformationMatrix * instancedTransformationMatrix * position;
#else
  highp vec4 position4 = transformationMatrix * position;
#endif
  highp vec3 position3 = position4.xyz / position4.w;
#if LIGHT_COUNT
#ifdef INSTANCED_TRANSFORMATION
  transformedNormal = normalMatrix * instancedNormalMatrix * normal;
#ifdef NORMAL_TEXTURE
  transformedTangent = normalMatrix * instancedNormalMatrix * tangent;
#endif
#else
  transformedNormal = normalMatrix * normal;
#ifdef NORMAL_TEXTURE
  transformedTangent = normalMatrix * tangent;
#endif
#endif
  for (int i = 0; i < LIGHT_COUNT; ++i) lightDirections[i] = normalize(lightPositions[i] - position3);
  cameraDirection = -position3;
#endif
  gl_Position = projectionMatrix * position4;
#ifdef TEXTURED
#ifdef TEXTURE_TRANSFORMATION
#ifdef INSTANCED_TEXTURE_OFFSET
  interpolatedTextureCoordinates = (textureMatrix * vec3(textureCoordinates + instancedTextureOffset, 1.0)).xy;
#else
  interpolatedTextureCoordinates = (textureMatrix * vec3(textureCoordinates, 1.0)).xy;
#endif
#else
  interpolatedTextureCoordinates = textureCoordinates;
#endif
#endif
#ifdef VERTEX_COLOR
  interpolatedVertexColor = vertexColor;
#endif
#ifdef INSTANCED_OBJECT_ID
  interpolatedInstanceObjectId = instanceObjectId;
#endif
}
)";

// The colour starts as the ambient term, and each light adds to rgb alone, so the fragment's alpha
// comes from the ambient side. A light adds diffuse * light colour * intensity, scaled by both
// alphas: with intensity 0.8, light alpha 0.5 and diffuse alpha 1 the factor is 0.4. A light with
// alpha 0 is skipped. The alpha mask is tested before modelColour is multiplied in, so fading an
// object through modelColour does not make its fragments fall under the mask.
constexpr std::string_view kFragmentText = R"(
precision mediump float;
uniform lowp vec4 modelColour;
#ifdef AMBIENT_TEXTURE
uniform lowp sampler2D ambientTexture;
#endif
uniform lowp vec4 ambientColor;
#if LIGHT_COUNT
#ifdef DIFFUSE_TEXTURE
uniform lowp sampler2D diffuseTexture;
#endif
uniform lowp vec4 diffuseColor;
#ifdef SPECULAR_TEXTURE
uniform lowp sampler2D specularTexture;
#endif
#ifdef NORMAL_TEXTURE
uniform lowp sampler2D normalTexture;
#endif
uniform lowp vec4 specularColor;
uniform mediump float shininess;
uniform lowp vec4 lightColors[LIGHT_COUNT];
#endif
#ifdef ALPHA_MASK
uniform lowp float alphaMask;
#endif
#ifdef OBJECT_ID
uniform highp uint objectId;
#endif

#if LIGHT_COUNT
in mediump vec3 transformedNormal;
#ifdef NORMAL_TEXTURE
in mediump vec3 transformedTangent;
#endif
in highp vec3 lightDirections[LIGHT_COUNT];
in highp vec3 cameraDirection;
#endif
#if defined(AMBIENT_TEXTURE) || defined(DIFFUSE_TEXTURE) || defined(SPECULAR_TEXTURE) || defined(NORMAL_TEXTURE)
in mediump vec2 interpolatedTextureCoordinates;
#endif
#ifdef VERTEX_COLOR
in lowp vec4 interpolatedVertexColor;
#endif
#ifdef INSTANCED_OBJECT_ID
flat in highp uint interpolatedInstanceObjectId;
#endif

layout(location = COLOR_OUTPUT_ATTRIBUTE_LOCATION) out lowp vec4 fragmentColor;
#ifdef OBJECT_ID
layout(location = OBJECT_ID_OUTPUT_ATTRIBUTE_LOCATION) out highp uint fragmentObjectId;
#endif

void main() {
  lowp vec4 finalAmbientColor =
#ifdef AMBIENT_TEXTURE
      texture(ambientTexture, interpolatedTextureCoordinates) *
#endif
#ifdef VERTEX_COLOR
      interpolatedVertexColor *
#endif
      ambientColor;
#if LIGHT_COUNT
  lowp vec4 finalDiffuseColor =
#ifdef DIFFUSE_TEXTURE
      texture(diffuseTexture, interpolatedTextureCoordinates) *
#endif
#ifdef VERTEX_COLOR
      interpolatedVertexColor *
#endif
      diffuseColor;
  lowp vec4 finalSpecularColor =
#ifdef SPECULAR_TEXTURE
      texture(specularTexture, interpolatedTextureCoordinates) *
#endif
      specularColor;
#endif

  fragmentColor = finalAmbientColor;
#if LIGHT_COUNT
  mediump vec3 normalizedTransformedNormal = normalize(transformedNormal);
#ifdef NORMAL_TEXTURE
  mediump vec3 normalizedTransformedTangent = normalize(transformedTangent);
  mediump mat3 tbn = mat3(normalizedTransformedTangent,
                          normalize(cross(normalizedTransformedNormal, normalizedTransformedTangent)),
                          normalizedTransformedNormal);
  normalizedTransformedNormal = tbn * (texture(normalTexture, interpolatedTextureCoordinates).rgb * 2.0 - vec3(1.0));
#endif
  for (int i = 0; i < LIGHT_COUNT; ++i) {
    if (lightColors[i].a == 0.0) continue;
    highp vec3 normalizedLightDirection = normalize(lightDirections[i]);
    lowp float intensity = max(0.0, dot(normalizedTransformedNormal, normalizedLightDirection));
    fragmentColor.rgb += finalDiffuseColor.rgb * lightColors[i].rgb * intensity * (lightColors[i].a * finalDiffuseColor.a);
  }
#endif
#ifdef ALPHA_MASK
  if (fragmentColor.a <= alphaMask) discard;
#endif
  fragmentColor *= modelColour;
#ifdef OBJECT_ID
#ifdef INSTANCED_OBJECT_ID
  fragmentObjectId = objectId + interpolatedInstanceObjectId;
#else
  fragmentObjectId = objectId;
#endif
#endif
}
)";

// The order matters to FlagsText, which walks the table backwards: a flag that contains another's
// bits must stand after it. A new flag needs an entry here and a larger array size, or it is
// printed as a bare number.
constexpr std::array<std::pair<NPhong::Flag, const char*>, 11> kFlagNames = {{
    {NPhong::Flag::AmbientTexture, "AmbientTexture"},
    {NPhong::Flag::DiffuseTexture, "DiffuseTexture"},
    {NPhong::Flag::SpecularTexture, "SpecularTexture"},
    {NPhong::Flag::AlphaMask, "AlphaMask"},
    {NPhong::Flag::NormalTexture, "NormalTexture"},
    {NPhong::Flag::VertexColor, "VertexColor"},
    {NPhong::Flag::TextureTransformation, "TextureTransformation"},
    {NPhong::Flag::ObjectId, "ObjectId"},
    {NPhong::Flag::InstancedObjectId, "InstancedObjectId"},
    {NPhong::Flag::InstancedTransformation, "InstancedTransformation"},
    {NPhong::Flag::InstancedTextureOffset, "InstancedTextureOffset"},
}};

// Compares all of the flag's bits, not just one of them, because a flag may combine several. A
// flag with bits 0b11 is not held by a set of 0b01, though the two overlap.
bool Has(NPhong::Flags flags, NPhong::Flag flag) {
  const auto bits = static_cast<NPhong::Flags>(flag);
  return (flags & bits) == bits;
}

// The vertex stage passes texture coordinates on when this is true, and the fragment stage reads
// them when one of the same four flags is set. Both conditions must name the same flags, or the
// fragment stage would want an input that the vertex stage does not write.
bool Textured(NPhong::Flags flags) {
  return Has(flags, NPhong::Flag::AmbientTexture) || Has(flags, NPhong::Flag::DiffuseTexture) ||
         Has(flags, NPhong::Flag::SpecularTexture) || Has(flags, NPhong::Flag::NormalTexture);
}

// A call the program was not built for is a programming error of the engine: report it and stop.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // abort() need not flush open streams, so the message is pushed out first.
  std::fflush(stderr);
  std::abort();
}

// Unlike assert, this check stays active in every build configuration.
void Require(bool condition, const char* message) {
  if (!condition) Fail(message);
}

}  // namespace

// Takes each named flag out of the set as it is printed, until only bits without a name are left.
// AmbientTexture with AlphaMask gives
// "Shaders::NPhong::Flag::AmbientTexture|Shaders::NPhong::Flag::AlphaMask".
std::string NPhong::FlagsText(Flags flags) {
  if (flags == 0) return "Shaders::NPhong::Flags{}";
  std::string text;
  Flags rest = flags;
  // Combined flags first, so that a set holding one prints it once.
  for (auto it = kFlagNames.rbegin(); it != kFlagNames.rend(); ++it) {
    const auto bits = static_cast<Flags>(it->first);
    // Tested against what is left, not the full set, so a flag whose bits were already printed
    // within a combined one is passed over. An entry with value 0 would match every set, hence the
    // second condition.
    if ((rest & bits) != bits || bits == 0) continue;
    // The walk runs backwards but each name goes in at the front, so the text reads in table
    // order. The separator is inserted before the name so that it ends up between the new name and
    // the older text.
    text.insert(0, std::string(text.empty() ? "" : "|"));
    text.insert(0, std::string("Shaders::NPhong::Flag::") + it->second);
    rest = static_cast<Flags>(rest & ~bits);
  }
  // Bits that match no table entry are still shown, as one hexadecimal number at the end.
  if (rest != 0) text += fmt::format("{}Shaders::NPhong::Flag({:#x})", text.empty() ? "" : "|", rest);
  return text;
}

// Turns the flags into #define lines placed ahead of the fixed text, since the preprocessor must
// know them before it reaches the #ifdef blocks. Flags that matter to the fragment stage alone,
// such as AlphaMask, are left out here.
std::string NPhong::VertexSource(Flags flags, uint32_t light_count) {
  std::string source(kCompatibility);
  if (Textured(flags)) source += "#define TEXTURED\n";
  if (Has(flags, Flag::NormalTexture)) source += "#define NORMAL_TEXTURE\n";
  if (Has(flags, Flag::VertexColor)) source += "#define VERTEX_COLOR\n";
  if (Has(flags, Flag::TextureTransformation)) source += "#define TEXTURE_TRANSFORMATION\n";
  // Defined even when it is 0, because the text tests it with #if rather than #ifdef, and GLSL ES
  // does not take an undefined name there as 0.
  source += fmt::format("#define LIGHT_COUNT {}\n", light_count);
  if (Has(flags, Flag::InstancedObjectId)) source += "#define INSTANCED_OBJECT_ID\n";
  if (Has(flags, Flag::InstancedTransformation)) source += "#define INSTANCED_TRANSFORMATION\n";
  if (Has(flags, Flag::InstancedTextureOffset)) source += "#define INSTANCED_TEXTURE_OFFSET\n";
  source += kLocations;
  source += kVertexText;
  return source;
}

// The counterpart of VertexSource. It must be given the same flags and light count, because the
// outputs of one stage and the inputs of the other are switched by them. Here each texture has its
// own macro, as each brings its own sampler.
std::string NPhong::FragmentSource(Flags flags, uint32_t light_count) {
  std::string source(kCompatibility);
  if (Has(flags, Flag::AmbientTexture)) source += "#define AMBIENT_TEXTURE\n";
  if (Has(flags, Flag::DiffuseTexture)) source += "#define DIFFUSE_TEXTURE\n";
  if (Has(flags, Flag::SpecularTexture)) source += "#define SPECULAR_TEXTURE\n";
  if (Has(flags, Flag::NormalTexture)) source += "#define NORMAL_TEXTURE\n";
  if (Has(flags, Flag::VertexColor)) source += "#define VERTEX_COLOR\n";
  if (Has(flags, Flag::AlphaMask)) source += "#define ALPHA_MASK\n";
  if (Has(flags, Flag::ObjectId)) source += "#define OBJECT_ID\n";
  if (Has(flags, Flag::InstancedObjectId)) source += "#define INSTANCED_OBJECT_ID\n";
  source += fmt::format("#define LIGHT_COUNT {}\n#define LIGHT_COLORS_LOCATION {}\n", light_count, 10 + light_count);
  source += kLocations;
  source += kFragmentText;
  return source;
}

// Flags and light count are fixed for the program's life: they decide which uniforms exist, and
// the setters check them later. The steps depend on each other: build, look up locations, tie
// samplers to units, then set the starting values through the public setters, which need those
// locations.
NPhong::NPhong(Flags flags, uint32_t light_count)
    : _flags(flags), _light_count(light_count), _light_colors(10 + static_cast<int>(light_count)) {
  // Checked before building, because without a texture the vertex text has no coordinates for the
  // matrix to transform.
  Require(!Has(flags, Flag::TextureTransformation) || Textured(flags),
          "Shaders::NPhong: texture transformation enabled but the shader is not textured");
  buildOrAbort(VertexSource(flags, light_count), FragmentSource(flags, light_count), "NPhong.cpp");

  _transformation_matrix = uniformLocation("transformationMatrix");
  if (has(Flag::TextureTransformation)) _texture_matrix = uniformLocation("textureMatrix");
  _projection_matrix = uniformLocation("projectionMatrix");
  _ambient_color = uniformLocation("ambientColor");
  // The texts declare these uniforms only inside #if LIGHT_COUNT, so an unlit program has nothing
  // to look up.
  if (light_count != 0) {
    _normal_matrix = uniformLocation("normalMatrix");
    _diffuse_color = uniformLocation("diffuseColor");
    _specular_color = uniformLocation("specularColor");
    _shininess = uniformLocation("shininess");
    _light_positions = uniformLocation("lightPositions");
    _light_colors = uniformLocation("lightColors");
  }
  if (has(Flag::AlphaMask)) _alpha_mask = uniformLocation("alphaMask");
  if (has(Flag::ObjectId)) _object_id = uniformLocation("objectId");
  _model_colour = uniformLocation("modelColour");

  use();
  // These unit numbers must agree with those in the bind methods and with the array order in
  // bindTextures.
  if (has(Flag::AmbientTexture)) setUniform(uniformLocation("ambientTexture"), 0);
  if (light_count != 0) {
    if (has(Flag::DiffuseTexture)) setUniform(uniformLocation("diffuseTexture"), 1);
    if (has(Flag::SpecularTexture)) setUniform(uniformLocation("specularTexture"), 2);
    if (has(Flag::NormalTexture)) setUniform(uniformLocation("normalTexture"), 3);
  }

  // White leaves an ambient texture unchanged. Without one the ambient term is black, adding no
  // light, but its alpha has to be 1 because the fragment takes its alpha from here; 0 would make
  // the object transparent.
  setAmbientColor(has(Flag::AmbientTexture) ? glm::vec4(1.0f) : glm::vec4(0, 0, 0, 1));
  // GL starts uniforms at zero, and a zero matrix would collapse every vertex, so identity
  // matrices stand in until the caller sets real ones.
  setTransformationMatrix(glm::mat4(1.0f));
  setProjectionMatrix(glm::mat4(1.0f));
  if (light_count != 0) {
    setDiffuseColor(glm::vec4(1.0f));
    setSpecularColor(glm::vec4(1.0f));
    setShininess(80.0f);
    // Lights start white at full strength. Their positions get no value here, so the caller has to
    // supply them for a lit program.
    for (uint32_t i = 0; i < light_count; ++i) setLightColor(i, glm::vec4(1.0f));
    setNormalMatrix(glm::mat3(1.0f));
  }
  if (has(Flag::TextureTransformation)) setTextureMatrix(glm::mat3(1.0f));
  if (has(Flag::AlphaMask)) setAlphaMask(0.5f);
}

bool NPhong::isTextured() const { return Textured(_flags); }

// The matrix must lead from the mesh's own space to camera space, without the projection, because
// the light directions are computed from its result.
NPhong& NPhong::setTransformationMatrix(const glm::mat4& matrix) {
  use();
  setUniform(_transformation_matrix, matrix);
  return *this;
}

NPhong& NPhong::setProjectionMatrix(const glm::mat4& matrix) {
  use();
  setUniform(_projection_matrix, matrix);
  return *this;
}

// A program without lights ignores the call, so a caller can pass the same settings to lit and
// unlit programs. The fragment stage normalises the normal again, so an even scale in the matrix
// does not change the brightness.
NPhong& NPhong::setNormalMatrix(const glm::mat3& matrix) {
  if (_light_count == 0) return *this;
  use();
  setUniform(_normal_matrix, matrix);
  return *this;
}

// Ends the process when the flag is missing, unlike the lighting setters, which do nothing without
// lights. Coordinates are multiplied as (u, v, 1), so the third column is a shift: (0.5, 0, 1)
// moves u by 0.5.
NPhong& NPhong::setTextureMatrix(const glm::mat3& matrix) {
  Require(has(Flag::TextureTransformation),
          "Shaders::NPhong::setTextureMatrix(): the shader was not created with texture transformation enabled");
  use();
  setUniform(_texture_matrix, matrix);
  return *this;
}

// Multiplied with the ambient texture and the vertex colour where those are enabled. Its alpha
// feeds the fragment's alpha, and so also the alpha mask test.
NPhong& NPhong::setAmbientColor(const glm::vec4& colour) {
  use();
  setUniform(_ambient_color, colour);
  return *this;
}

// The alpha here scales how strongly lights act on the surface; it does not make the object
// transparent.
NPhong& NPhong::setDiffuseColor(const glm::vec4& colour) {
  if (_light_count == 0) return *this;
  use();
  setUniform(_diffuse_color, colour);
  return *this;
}

NPhong& NPhong::setSpecularColor(const glm::vec4& colour) {
  if (_light_count == 0) return *this;
  use();
  setUniform(_specular_color, colour);
  return *this;
}

NPhong& NPhong::setShininess(float shininess) {
  if (_light_count == 0) return *this;
  use();
  setUniform(_shininess, shininess);
  return *this;
}

// Fragments whose alpha is at or below the mask are discarded: at 0.5 an alpha of 0.5 goes and
// 0.51 stays. A mask of 0 still drops fully transparent fragments, and a mask of 1 drops even
// opaque ones.
NPhong& NPhong::setAlphaMask(float mask) {
  Require(has(Flag::AlphaMask), "Shaders::NPhong::setAlphaMask(): the shader was not created with alpha mask enabled");
  use();
  setUniform(_alpha_mask, mask);
  return *this;
}

// With instanced object IDs the fragment writes the sum of both: 100 here and 3 on the instance
// gives 103. The ranges of separate draws must therefore not overlap if the IDs are to stay
// distinct.
NPhong& NPhong::setObjectId(uint32_t id) {
  Require(has(Flag::ObjectId), "Shaders::NPhong::setObjectId(): the shader was not created with object ID enabled");
  setUniform(_object_id, id);
  return *this;
}

// Takes the whole array at once, in camera space, and its length must equal the light count
// exactly. The length is checked before the unlit return, so an unlit program accepts only an
// empty span.
NPhong& NPhong::setLightPositions(std::span<const glm::vec3> positions) {
  if (positions.size() != _light_count)
    Fail(fmt::format("Shaders::NPhong::setLightPositions(): expected {} items but got {}", _light_count,
                     positions.size()));
  if (_light_count == 0) return *this;
  setUniform(_light_positions, positions);
  return *this;
}

// Element `id` is addressed as the array's first location plus `id`, so light 2 is written at
// _light_positions + 2. The bounds check keeps that sum inside the array; with no lights every ID
// fails.
NPhong& NPhong::setLightPosition(uint32_t id, const glm::vec3& position) {
  if (id >= _light_count)
    Fail(fmt::format("Shaders::NPhong::setLightPosition(): light ID {} is out of bounds for {} lights", id,
                     _light_count));
  setUniform(_light_positions + static_cast<int>(id), position);
  return *this;
}

// Replaces the colours of all lights, with the same length rule as setLightPositions.
NPhong& NPhong::setLightColors(std::span<const glm::vec4> colours) {
  if (colours.size() != _light_count)
    Fail(fmt::format("Shaders::NPhong::setLightColors(): expected {} items but got {}", _light_count, colours.size()));
  if (_light_count == 0) return *this;
  setUniform(_light_colors, colours);
  return *this;
}

// The alpha is the light's strength: (1, 1, 1, 0.5) gives half a white light, and alpha 0 makes
// the fragment loop skip it, which switches a light off without building another program.
NPhong& NPhong::setLightColor(uint32_t id, const glm::vec4& colour) {
  if (id >= _light_count)
    Fail(fmt::format("Shaders::NPhong::setLightColor(): light ID {} is out of bounds for {} lights", id, _light_count));
  setUniform(_light_colors + static_cast<int>(id), colour);
  return *this;
}

// Multiplies the finished colour, alpha included. The constructor gives it no starting value and
// GL's own is zero, so it must be set before the first draw or everything comes out as transparent
// black.
NPhong& NPhong::setModelColour(const glm::vec4& colour) {
  use();
  setUniform(_model_colour, colour);
  return *this;
}

// Texture units are shared by all programs, so the binding lasts only until another draw binds
// unit 0; bind again before drawing.
NPhong& NPhong::bindAmbientTexture(const GL::Texture2D& texture) {
  Require(has(Flag::AmbientTexture),
          "Shaders::NPhong::bindAmbientTexture(): the shader was not created with ambient texture enabled");
  texture.bind(0);
  return *this;
}

NPhong& NPhong::bindDiffuseTexture(const GL::Texture2D& texture) {
  Require(has(Flag::DiffuseTexture),
          "Shaders::NPhong::bindDiffuseTexture(): the shader was not created with diffuse texture enabled");
  // Without lights the program has no diffuse sampler, so unit 1 is left as it was. The flag is
  // still required.
  if (_light_count != 0) texture.bind(1);
  return *this;
}

NPhong& NPhong::bindSpecularTexture(const GL::Texture2D& texture) {
  Require(has(Flag::SpecularTexture),
          "Shaders::NPhong::bindSpecularTexture(): the shader was not created with specular texture enabled");
  if (_light_count != 0) texture.bind(2);
  return *this;
}

// The fragment text maps the picture's 0 to 1 range to -1 to 1, so a texel of (0.5, 0.5, 1)
// becomes (0, 0, 1) and keeps the surface's own normal. The mesh must supply tangents as well.
NPhong& NPhong::bindNormalTexture(const GL::Texture2D& texture) {
  Require(has(Flag::NormalTexture),
          "Shaders::NPhong::bindNormalTexture(): the shader was not created with normal texture enabled");
  if (_light_count != 0) texture.bind(3);
  return *this;
}

// Binds several textures in one call. A null entry is skipped and its unit keeps whatever was
// bound there before. Only the presence of some texture flag is checked, not the flag belonging to
// each picture.
NPhong& NPhong::bindTextures(const GL::Texture2D* ambient, const GL::Texture2D* diffuse, const GL::Texture2D* specular,
                             const GL::Texture2D* normal) {
  Require(isTextured(), "Shaders::NPhong::bindTextures(): the shader was not created with any textures enabled");
  // The position in this array is the texture unit, so the order must match the sampler units set
  // in the constructor.
  const GL::Texture2D* textures[4] = {ambient, diffuse, specular, normal};
  for (int unit = 0; unit < 4; ++unit)
    if (textures[unit] != nullptr) textures[unit]->bind(unit);
  return *this;
}

}  // namespace qor::Shaders
