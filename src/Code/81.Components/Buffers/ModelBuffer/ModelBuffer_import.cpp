// The model buffer's import of a binary glTF file: textures, materials, meshes (normals generated where missing)
// and the default scene's object tree. The file is read through GltfFile, whose file access goes through the
// stream manager and stays inside the model's folder.
#include <fmt/xchar.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/ModelBuffer/GltfFile.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "81.Components/Buffers/ModelBuffer/ModelFileContent.h"
#include "81.Components/Buffers/ModelBuffer/ModelSceneGraph.h"
#include "81.Components/Buffers/ModelBuffer/PreparedModels.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Phong/NPhong.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/GL/Mesh.h"
#include "90.Utility/GL/Texture2D.h"
#include "90.Utility/Platform/DebugStream.h"

namespace qor {
namespace {

using GltfFile::AccessorFloat;
using GltfFile::AccessorView;
using GltfFile::ComponentSize;
using GltfFile::NodeTransformation;
using GltfFile::ReadIndices;
using GltfFile::TriangleList;
using GltfFile::ViewOf;
using Phong = Shaders::NPhong;

// A damaged file may link nodes into a loop or nest them without end; deeper trees are cut here.
constexpr int kMaxObjectDepth = 64;

// The pictures of one model file: at most this many are decoded, and all of them together within the budget of
// one picture, so that many images naming one large file cost no more than that file once.
constexpr int kMaxModelImages = 256;
struct ModelImages {
  std::string path;
  int count = 0;
  uint64_t decoded_bytes = 0;
  // The decoded pictures the file's content holds, in the media total.
  DecodeBudget::Charge charge{DecodeBudget::Kind::media_total};
};

// Whether the picture's declared size still fits what the model's pictures may decode to; logs a refusal.
bool FitsModelImages(ModelImages& images, const unsigned char* bytes, int size) {
  if (++images.count > kMaxModelImages) {
    if (images.count == kMaxModelImages + 1)
      LogOrConsole(kLogError, fmt::format("model '{}' has more than {} pictures; the rest are skipped", images.path,
                                          kMaxModelImages));
    return false;
  }
  const std::optional<glm::ivec2> declared = Texture::DeclaredSize(bytes, static_cast<size_t>(size));
  if (!declared) return true;  // the decoder reports it
  const uint64_t picture_bytes = uint64_t(std::max(declared->x, 0)) * uint64_t(std::max(declared->y, 0)) * 4;
  const uint64_t budget = DecodeBudget::Bytes(DecodeBudget::Kind::image);
  if (picture_bytes > budget || images.decoded_bytes > budget - picture_bytes) {
    LogOrConsole(
        kLogError,
        fmt::format("model '{}': picture {} of {} x {} would bring its pictures to {} bytes, more than the "
                    "{} bytes allowed ({}); it is skipped",
                    images.path, images.count - 1, declared->x, declared->y, images.decoded_bytes + picture_bytes,
                    budget, DecodeBudget::SettingName(DecodeBudget::Kind::image)));
    return false;
  }
  images.decoded_bytes += picture_bytes;
  return true;
}

// Decodes an image with the engine's decoder (size budgets, rows bottom first). A picture that cannot be decoded
// stays empty, so that only its texture is skipped.
bool LoadImageData(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                   int size, void* user) {
  image->image.clear();
  image->width = image->height = image->component = 0;
  if (bytes == nullptr || size <= 0) return true;
  if (!FitsModelImages(*static_cast<ModelImages*>(user), bytes, size)) return true;
  Texture decoder;
  auto stream = std::make_shared<NStream>(L"/Models/embedded image",
                                          std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size)));
  const GL::Image* decoded = decoder.loadFromStream(stream) ? decoder.GetImageData() : nullptr;
  if (decoded == nullptr) return true;
  ModelImages& images = *static_cast<ModelImages*>(user);
  const uint64_t kept = uint64_t(decoded->size.x) * uint64_t(decoded->size.y) * GL::BytesPerPixel(decoded->format);
  if (!images.charge.TryGrow(kept, fmt::format("model '{}': picture {}", images.path, images.count - 1))) return true;
  image->width = decoded->size.x;
  image->height = decoded->size.y;
  image->component = GL::BytesPerPixel(decoded->format);
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  // Tightly packed rows.
  const size_t row = static_cast<size_t>(image->width) * static_cast<size_t>(image->component);
  image->image.resize(row * static_cast<size_t>(image->height));
  for (int y = 0; y < image->height; ++y)
    std::memcpy(image->image.data() + row * static_cast<size_t>(y),
                decoded->bytes.data() + decoded->RowStride() * static_cast<size_t>(y), row);
  return true;
}

// ---- mesh compiling ----

enum class NormalsToGenerate { none, flat, smooth };

std::vector<uint32_t> LineList(int mode, const std::vector<uint32_t>& order) {
  if (mode == TINYGLTF_MODE_LINE)
    return std::vector<uint32_t>(order.begin(), order.end() - static_cast<std::ptrdiff_t>(order.size() % 2));
  std::vector<uint32_t> list;
  for (size_t i = 1; i < order.size(); ++i) list.insert(list.end(), {order[i - 1], order[i]});
  if (mode == TINYGLTF_MODE_LINE_LOOP && order.size() > 2) list.insert(list.end(), {order.back(), order.front()});
  return list;
}

glm::vec3 FaceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  const glm::vec3 n = glm::cross(b - a, c - a);
  const float length = glm::length(n);
  return length > 0.0f ? n / length : glm::vec3(0.0f);
}

// One primitive as a GL mesh of interleaved position, texture coordinates and normal, every vertex written out
// (indices resolved here); null when the primitive cannot be read.
std::shared_ptr<GL::Mesh> CompilePrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                           const std::string& display_name) {
  const auto position_entry = primitive.attributes.find("POSITION");
  if (position_entry == primitive.attributes.end()) return nullptr;
  const std::optional<AccessorView> positions = ViewOf(model, position_entry->second);
  if (!positions || positions->components != 3) return nullptr;
  std::optional<AccessorView> normals;
  if (const auto found = primitive.attributes.find("NORMAL"); found != primitive.attributes.end()) {
    normals = ViewOf(model, found->second);
    if (!normals || normals->count != positions->count || normals->components != 3) return nullptr;
  }
  std::optional<AccessorView> coordinates;
  if (const auto found = primitive.attributes.find("TEXCOORD_0"); found != primitive.attributes.end()) {
    coordinates = ViewOf(model, found->second);
    if (!coordinates || coordinates->count != positions->count || coordinates->components != 2) return nullptr;
  }

  const bool indexed = primitive.indices >= 0;
  std::vector<uint32_t> order;
  if (indexed) {
    std::optional<std::vector<uint32_t>> indices = ReadIndices(model, primitive.indices, positions->count);
    if (!indices) return nullptr;
    order = std::move(*indices);
  } else {
    order.resize(positions->count);
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  }

  const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
  const bool triangles =
      mode == TINYGLTF_MODE_TRIANGLES || mode == TINYGLTF_MODE_TRIANGLE_STRIP || mode == TINYGLTF_MODE_TRIANGLE_FAN;
  const bool lines = mode == TINYGLTF_MODE_LINE || mode == TINYGLTF_MODE_LINE_STRIP || mode == TINYGLTF_MODE_LINE_LOOP;
  if (!triangles && !lines) return nullptr;  // points have no GL form in this layer

  NormalsToGenerate generate = NormalsToGenerate::none;
  if (triangles && !normals && positions->component_type == TINYGLTF_COMPONENT_TYPE_FLOAT) {
    if (mode != TINYGLTF_MODE_TRIANGLES) {
      ConsoleDebug() << "Mesh" << display_name << "doesn't have normals, generating flat ones for a"
                     << (mode == TINYGLTF_MODE_TRIANGLE_STRIP ? "MeshPrimitive::TriangleStrip"
                                                              : "MeshPrimitive::TriangleFan");
      generate = NormalsToGenerate::flat;
    } else if (indexed) {
      ConsoleDebug() << "Mesh" << display_name
                     << "doesn't have normals, generating smooth ones using information from the index buffer";
      generate = NormalsToGenerate::smooth;
    } else {
      ConsoleDebug() << "Mesh" << display_name << "doesn't have normals, generating flat ones";
      generate = NormalsToGenerate::flat;
    }
  }
  const std::vector<uint32_t> list =
      !triangles ? LineList(mode, order)
      : mode == TINYGLTF_MODE_TRIANGLES
          ? std::vector<uint32_t>(order.begin(), order.end() - static_cast<std::ptrdiff_t>(order.size() % 3))
          : TriangleList(mode, order);

  const auto position_of = [&](uint32_t v) {
    return glm::vec3(AccessorFloat(*positions, v, 0), AccessorFloat(*positions, v, 1), AccessorFloat(*positions, v, 2));
  };
  std::vector<glm::vec3> smooth;
  if (generate == NormalsToGenerate::smooth) {
    smooth.assign(positions->count, glm::vec3(0.0f));
    for (size_t t = 0; t + 2 < list.size(); t += 3) {
      const glm::vec3 n = FaceNormal(position_of(list[t]), position_of(list[t + 1]), position_of(list[t + 2]));
      for (size_t k = 0; k < 3; ++k) smooth[list[t + k]] += n;
    }
    for (glm::vec3& n : smooth)
      if (glm::length(n) > 0.0f) n = glm::normalize(n);
  }

  constexpr int kFloats = 8;
  std::vector<float> floats;
  floats.reserve(list.size() * kFloats);
  for (size_t i = 0; i < list.size(); ++i) {
    const uint32_t v = list[i];
    const glm::vec3 p = position_of(v);
    glm::vec2 uv(0.0f);
    // Images are held bottom row first, glTF counts v from the top.
    if (coordinates) uv = glm::vec2(AccessorFloat(*coordinates, v, 0), 1.0f - AccessorFloat(*coordinates, v, 1));
    glm::vec3 n(0.0f);
    if (normals) {
      n = glm::vec3(AccessorFloat(*normals, v, 0), AccessorFloat(*normals, v, 1), AccessorFloat(*normals, v, 2));
    } else if (generate == NormalsToGenerate::smooth) {
      n = smooth[v];
    } else if (generate == NormalsToGenerate::flat) {
      const size_t first = i - i % 3;
      n = FaceNormal(position_of(list[first]), position_of(list[first + 1]), position_of(list[first + 2]));
    }
    floats.insert(floats.end(), {p.x, p.y, p.z, uv.x, uv.y, n.x, n.y, n.z});
  }
  return GL::MakeMesh(triangles ? GL::Mesh::Primitive::triangles : GL::Mesh::Primitive::lines, floats, kFloats,
                      {{Phong::kPosition, 3, 0},
                       {Phong::kTextureCoordinates, 2, 3 * sizeof(float)},
                       {Phong::kNormal, 3, 5 * sizeof(float)}});
}

// ---- textures and materials ----

// A sampler's filters and wrap modes as the GL layer names them. A sampler without a filter gets linear ones; a
// number glTF does not define leaves the texture's own default (linear magnification, nearest-mipmap-linear
// minification, repeat), as it always did.
GL::Filter MagnificationOf(int value) {
  return value == TINYGLTF_TEXTURE_FILTER_NEAREST ? GL::Filter::nearest : GL::Filter::linear;
}

GL::Filter MinificationOf(int value) {
  switch (value) {
    case TINYGLTF_TEXTURE_FILTER_NEAREST:
      return GL::Filter::nearest;
    case TINYGLTF_TEXTURE_FILTER_LINEAR:
      return GL::Filter::linear;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
      return GL::Filter::nearest_mipmap_nearest;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
      return GL::Filter::linear_mipmap_nearest;
    case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
      return GL::Filter::nearest_mipmap_linear;
    case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR:
      return GL::Filter::linear_mipmap_linear;
    default:
      return value < 0 ? GL::Filter::linear_mipmap_linear : GL::Filter::nearest_mipmap_linear;
  }
}

GL::Wrap WrapOf(int value) {
  switch (value) {
    case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE:
      return GL::Wrap::clamp_to_edge;
    case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT:
      return GL::Wrap::mirrored_repeat;
    default:
      return GL::Wrap::repeat;
  }
}

std::shared_ptr<GL::Texture2D> ImportTexture(const tinygltf::Model& model, size_t i) {
  const tinygltf::Texture& texture = model.textures[i];
  ConsoleDebug() << "Importing texture" << i << texture.name;
  if (texture.sampler >= 0 && static_cast<size_t>(texture.sampler) >= model.samplers.size()) {
    ConsoleWarning() << "Cannot load texture properties, skipping";
    return nullptr;
  }
  const tinygltf::Sampler sampler =
      texture.sampler >= 0 ? model.samplers[static_cast<size_t>(texture.sampler)] : tinygltf::Sampler{};
  const bool has_image = texture.source >= 0 && static_cast<size_t>(texture.source) < model.images.size();
  ConsoleDebug() << "Importing image" << texture.source
                 << (has_image ? model.images[static_cast<size_t>(texture.source)].name : "");
  if (!has_image) {
    ConsoleWarning() << "Cannot load texture image, skipping";
    return nullptr;
  }
  const tinygltf::Image& image = model.images[static_cast<size_t>(texture.source)];
  const bool usable = image.width > 0 && image.height > 0 && image.bits == 8 &&
                      (image.component == 3 || image.component == 4) &&
                      image.image.size() == static_cast<size_t>(image.width) * image.height * image.component;
  if (!usable) {
    ConsoleWarning() << "Cannot load texture image, skipping";
    return nullptr;
  }
  const glm::ivec2 size(image.width, image.height);
  const int levels = static_cast<int>(std::floor(std::log2(std::max(image.width, image.height)))) + 1;
  auto gl = std::make_shared<GL::Texture2D>();
  const GL::PixelFormat format = image.component == 3 ? GL::PixelFormat::RGB8 : GL::PixelFormat::RGBA8;
  gl->setStorage(levels, format, size);
  GL::Image upload;
  upload.format = format;
  upload.size = size;
  upload.alignment = 1;
  upload.bytes.assign(image.image.begin(), image.image.end());
  gl->setImage(upload);
  gl->setFilters(MagnificationOf(sampler.magFilter), MinificationOf(sampler.minFilter));
  gl->bind(0);
  gl->setWrapping(WrapOf(sampler.wrapS), WrapOf(sampler.wrapT)).generateMipmap();
  return gl;
}

struct PhongMaterial {
  glm::vec4 diffuse_colour{1.0f};
  int diffuse_texture = -1;
};

std::optional<PhongMaterial> ImportMaterial(const tinygltf::Material& material) {
  const tinygltf::PbrMetallicRoughness& pbr = material.pbrMetallicRoughness;
  // Every texture must use the first coordinate set, and their transformations (if any) must be one and the same.
  struct Used {
    int index;
    int coordinates;
    const tinygltf::ExtensionMap* extensions;
  };
  const Used used[] = {
      {pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord, &pbr.baseColorTexture.extensions},
      {pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord,
       &pbr.metallicRoughnessTexture.extensions},
      {material.normalTexture.index, material.normalTexture.texCoord, &material.normalTexture.extensions},
      {material.occlusionTexture.index, material.occlusionTexture.texCoord, &material.occlusionTexture.extensions},
      {material.emissiveTexture.index, material.emissiveTexture.texCoord, &material.emissiveTexture.extensions}};
  const tinygltf::Value none;
  const tinygltf::Value* common = nullptr;
  for (const Used& texture : used) {
    if (texture.index < 0) continue;
    if (texture.coordinates != 0) return std::nullopt;
    const auto found = texture.extensions->find("KHR_texture_transform");
    const tinygltf::Value& transform = found == texture.extensions->end() ? none : found->second;
    if (common == nullptr) {
      common = &transform;
    } else if (!(*common == transform)) {
      return std::nullopt;
    }
  }
  PhongMaterial phong;
  if (pbr.baseColorFactor.size() == 4)
    phong.diffuse_colour =
        glm::vec4(pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2], pbr.baseColorFactor[3]);
  phong.diffuse_texture = pbr.baseColorTexture.index;
  return phong;
}

// ---- what the built model takes, counted in the media total before it is built ----

// A compiled vertex: position, texture coordinates and normal.
constexpr uint64_t kVertexBytes = 8 * sizeof(float);
// What a primitive's GL mesh takes besides its vertices (the vertex array and buffer objects, ours and the
// driver's), and a scene object and a drawable each with their share of their lists: measured with Mesa, rounded up.
constexpr uint64_t kMeshBytes = 4096;
constexpr uint64_t kObjectBytes = sizeof(ModelSceneObject) + 64;
constexpr uint64_t kDrawableBytes = sizeof(TexturedDrawable) + 32;

struct BuildBytes {
  uint64_t held = 0;       // for as long as the model lives
  uint64_t transient = 0;  // besides, at most, while one primitive or texture is built
};

// What building the model takes: its textures with their smaller levels, its GL meshes with their vertices, its
// scene objects and drawables; while a primitive is compiled, its index lists, vertices and normals in our memory
// too, and while a texture is uploaded, a copy of its picture.
BuildBytes BuildBytesOf(const tinygltf::Model& model) {
  BuildBytes bytes;
  for (const tinygltf::Texture& texture : model.textures) {
    if (texture.source < 0 || static_cast<size_t>(texture.source) >= model.images.size()) continue;
    const uint64_t picture = model.images[static_cast<size_t>(texture.source)].image.size();
    bytes.held += picture + picture / 3;
    bytes.transient = std::max(bytes.transient, picture);
  }
  const std::vector<uint64_t> draws = GltfFile::MeshDraws(model);
  for (size_t m = 0; m < model.meshes.size(); ++m)
    for (const tinygltf::Primitive& primitive : model.meshes[m].primitives) {
      const GltfFile::PrimitiveSize size = GltfFile::SizeOf(model, primitive);
      bytes.held += kMeshBytes + size.drawn * kVertexBytes + draws[m] * kDrawableBytes;
      const uint64_t compiling = (size.positions + size.drawn) * sizeof(uint32_t) + size.positions * sizeof(glm::vec3) +
                                 size.drawn * kVertexBytes;
      bytes.transient = std::max(bytes.transient, compiling);
    }
  bytes.held += model.nodes.size() * kObjectBytes;
  return bytes;
}

}  // namespace

// Builds the buffer's content from a parsed file; friend of CModelBuffer.
class ModelImporter {
 public:
  ModelImporter(CModelBuffer& buffer, const tinygltf::Model& model) : _buffer(buffer), _model(model) {}

  // False, with one line naming `what`, when what the model takes would pass the media total.
  bool Import(std::string_view what) {
    const BuildBytes bytes = BuildBytesOf(_model);
    if (!_buffer._charge.TryGrow(bytes.held + bytes.transient, what)) return false;
    ImportTextures(what);
    ImportMaterials();
    ImportMeshes();
    const bool imported = ImportScene();
    _buffer._charge.Set(bytes.held);
    return imported;
  }

 private:
  CModelBuffer& _buffer;
  const tinygltf::Model& _model;
  std::vector<std::optional<PhongMaterial>> _materials;
  std::unordered_set<int> _visited;

  // A texture that cannot be made is named in the game's log as well: its parts are drawn in their colour.
  void ImportTextures(std::string_view what) {
    _buffer._textures.assign(_model.textures.size(), nullptr);
    for (size_t i = 0; i < _model.textures.size(); ++i) {
      _buffer._textures[i] = ImportTexture(_model, i);
      if (!_buffer._textures[i])
        LogOrConsole(kLogWarning, fmt::format("{}: texture {} has no picture it can show; what it covers is drawn "
                                              "in its colour",
                                              what, i));
    }
  }

  void ImportMaterials() {
    _materials.assign(_model.materials.size(), std::nullopt);
    for (size_t i = 0; i < _model.materials.size(); ++i) {
      ConsoleDebug() << "Importing material" << i << _model.materials[i].name;
      _materials[i] = ImportMaterial(_model.materials[i]);
      if (!_materials[i]) ConsoleWarning() << "Cannot load material, skipping";
    }
  }

  void ImportMeshes() {
    _buffer._meshes.assign(_model.meshes.size(), {});
    for (size_t i = 0; i < _model.meshes.size(); ++i) {
      const tinygltf::Mesh& mesh = _model.meshes[i];
      ConsoleDebug() << "Importing mesh" << i << mesh.name;
      const std::string display_name = mesh.name.empty() ? fmt::format("#{}", i) : mesh.name;
      CModelBuffer::MeshEntry entry;
      for (const tinygltf::Primitive& primitive : mesh.primitives) {
        std::shared_ptr<GL::Mesh> compiled = CompilePrimitive(_model, primitive, display_name);
        if (!compiled) {
          entry.clear();
          break;
        }
        entry.push_back({std::move(compiled), primitive.material});
      }
      if (entry.empty()) ConsoleWarning() << "Cannot load the mesh, skipping";
      _buffer._meshes[i] = std::move(entry);
    }
  }

  bool ImportScene() {
    if (_model.defaultScene >= 0) {
      const bool exists = static_cast<size_t>(_model.defaultScene) < _model.scenes.size();
      ConsoleDebug() << "Adding default scene"
                     << (exists ? _model.scenes[static_cast<size_t>(_model.defaultScene)].name : "");
      if (!exists) {
        ConsoleError() << "Cannot load scene, exiting";
        return false;
      }
      for (const int node : _model.scenes[static_cast<size_t>(_model.defaultScene)].nodes)
        ImportObject(*_buffer._model_root, node, 0);
    } else if (!_buffer._meshes.empty() && !_buffer._meshes.front().empty()) {
      for (const CModelBuffer::MeshPart& part : _buffer._meshes.front())
        AddDrawable(std::make_unique<ColoredDrawable>(_buffer, *_buffer._model_root, part.mesh, glm::vec4(1.0f)),
                    *part.mesh);
    }
    if (!_model.animations.empty())
      ConsoleDebug() << "Animations found:" << _model.animations.size() << "(not imported)";
    return true;
  }

  void AddDrawable(std::unique_ptr<ModelDrawable> drawable, const GL::Mesh& mesh) {
    _buffer._drawn_vertices += static_cast<uint64_t>(mesh.vertexCount());
    _buffer._drawables.push_back(drawable.get());
    drawable->object().drawables.push_back(std::move(drawable));
  }

  void ImportObject(ModelSceneObject& parent, int index, int depth) {
    ConsoleDebug() << "Importing object" << index
                   << (index >= 0 && static_cast<size_t>(index) < _model.nodes.size()
                           ? _model.nodes[static_cast<size_t>(index)].name
                           : "");
    if (index < 0 || static_cast<size_t>(index) >= _model.nodes.size() || depth > kMaxObjectDepth ||
        !_visited.insert(index).second) {
      ConsoleError() << "Cannot import object, skipping";
      return;
    }
    const tinygltf::Node& node = _model.nodes[static_cast<size_t>(index)];
    ModelSceneObject& object = parent.AddChild(NodeTransformation(node));
    if (node.mesh >= 0 && static_cast<size_t>(node.mesh) < _buffer._meshes.size())
      for (const CModelBuffer::MeshPart& part : _buffer._meshes[static_cast<size_t>(node.mesh)])
        AddDrawable(MakeDrawable(object, part), *part.mesh);
    for (const int child : node.children) ImportObject(object, child, depth + 1);
  }

  std::unique_ptr<ModelDrawable> MakeDrawable(ModelSceneObject& object, const CModelBuffer::MeshPart& part) {
    const glm::vec4 white(1.0f);
    const bool known = part.material >= 0 && static_cast<size_t>(part.material) < _materials.size() &&
                       _materials[static_cast<size_t>(part.material)];
    if (!known) return std::make_unique<ColoredDrawable>(_buffer, object, part.mesh, white);
    const PhongMaterial& material = *_materials[static_cast<size_t>(part.material)];
    if (material.diffuse_texture >= 0) {
      const bool loaded = static_cast<size_t>(material.diffuse_texture) < _buffer._textures.size() &&
                          _buffer._textures[static_cast<size_t>(material.diffuse_texture)];
      if (loaded)
        return std::make_unique<TexturedDrawable>(_buffer, object, part.mesh,
                                                  _buffer._textures[static_cast<size_t>(material.diffuse_texture)]);
      return std::make_unique<ColoredDrawable>(_buffer, object, part.mesh, white);
    }
    return std::make_unique<ColoredDrawable>(_buffer, object, part.mesh, material.diffuse_colour);
  }
};

std::unique_ptr<ModelFileContent> ReadModelFile(const NStream& stream) {
  auto content = std::make_unique<ModelFileContent>();
  ModelImages images{stream.getFilepathFromQorRoot()};
  content->outcome =
      GltfFile::Read(stream, true, content->model, content->error, content->warning, &LoadImageData, &images);
  // Its data (the binary chunk, data URIs and the files it names, already within their budgets) and its pictures
  // count until the model is built from them; the build asks the total for its own share with these counted.
  content->charge = std::move(images.charge);
  uint64_t data = 0;
  for (const tinygltf::Buffer& buffer : content->model.buffers) data += buffer.data.size();
  content->charge.Set(content->charge.Held() + data);
  return content;
}

bool CModelBuffer::loadModelFromFile(const tstring& path) {
  // The camera and the model root hang under the scene.
  _camera_object = &_scene->AddChild(glm::mat4(1.0f));
  _has_camera = true;
  _model_root = &_scene->AddChild(glm::mat4(1.0f));

  const tstring project_path = NHelper::GetFilepathFromValue(L"Models/", path);
  std::shared_ptr<NStream> stream;
  if (!project_path.empty() && CStreamLoadMgr::Exists())
    stream = CStreamLoadMgr::GetInstance().get_stream(project_path);
  if (!stream) {
    LogOrConsole(kLogError,
                 fmt::format(L"[CModelBuffer::getNewResource] loadFromStream FAILED. filepath:{}", project_path));
    _has_camera = false;
    return false;
  }
  const std::string& recorded = stream->getFilepathFromQorRoot();
  const size_t dot = recorded.rfind('.');
  const std::string extension = dot == std::string::npos ? recorded : recorded.substr(dot + 1);
  if (extension != "glb") {
    LogOrConsole(kLogError, fmt::format("CModelBuffer::loadModelFromFile. unsupported format: {}", recorded));
    _has_camera = false;
    return false;
  }

  // What the loading thread read of this very stream, else the file read here.
  std::optional<std::unique_ptr<ModelFileContent>> prepared =
      CBufferMgr::Exists() ? CBufferMgr::GetInstance().GetPreparedModels()->Take(stream) : std::nullopt;
  const std::unique_ptr<ModelFileContent> content =
      prepared && *prepared ? std::move(*prepared) : ReadModelFile(*stream);
  // The reader's warnings (a picture file it names that is missing, say) go to the game's log, each naming the
  // model: they explain a model drawn without its pictures.
  for (std::string_view rest = content->warning; !rest.empty();) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!line.empty()) LogOrConsole(kLogWarning, fmt::format("model '{}': {}", recorded, line));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  if (content->outcome == GltfFile::Outcome::over_a_limit) {
    std::string_view line = content->error;
    while (line.ends_with('\n')) line.remove_suffix(1);
    LogOrConsole(kLogError, fmt::format("model '{}' is refused: {}", recorded, line));
    _has_camera = false;
    return false;
  }
  if (content->outcome != GltfFile::Outcome::parsed) {
    // The reader's own words, as the importer of the file prints them.
    ConsoleError() << "glTF import failed:" << content->error;
    _has_camera = false;
    return false;
  }
  _stream = stream;
  if (!ModelImporter(*this, content->model).Import(fmt::format("model '{}'", recorded))) {
    _has_camera = false;
    return false;
  }
  return true;
}

}  // namespace qor
