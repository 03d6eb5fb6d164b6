// GltfFile: the glTF reader itself (the one place that compiles it), its confined file access and the
// accessor views. See GltfFile.h.
#define TINYGLTF_IMPLEMENTATION
#include "81.Components/Buffers/ModelBuffer/GltfFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/quaternion.hpp>
#include <memory>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_nesting.h"
#include "89.Misc/Helper_path.h"

namespace qor::GltfFile {
namespace {

// ---- file access for the glTF reader: only inside the model's folder, only through the stream manager ----

// The project path of a file the glTF names, or "" when it would leave the folder.
std::string InsideFolder(const std::string& path, const std::string& folder) {
  if (!path.starts_with(folder)) return {};
  const std::string rest = path.substr(folder.size());
  if (rest.empty() || rest.starts_with('/') || rest.find('\\') != std::string::npos) return {};
  // A URI scheme ("http:", "file:") names no file of the folder.
  if (rest.find(':') < rest.find('/')) return {};
  for (size_t start = 0; start <= rest.size();) {
    const size_t end = std::min(rest.find('/', start), rest.size());
    if (rest.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  if (!NHelper::IsPathInsideProject(NHelper::s2ws(path))) return {};
  return path;
}

struct FileAccess {
  std::string folder;
  // The files the model names are read within the budget of one file read, all of them together: many buffers
  // naming one large file cost no more than that file once.
  uint64_t read_bytes = 0;
  std::string refusal;
};

bool FileExists(const std::string& path, void* user) {
  const std::string inside = InsideFolder(path, static_cast<FileAccess*>(user)->folder);
  return !inside.empty() && CStreamLoadMgr::Exists();
}

std::string ExpandFilePath(const std::string& path, void*) { return path; }

bool ReadWholeFile(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
  const std::string inside = InsideFolder(path, static_cast<FileAccess*>(user)->folder);
  std::shared_ptr<NStream> stream;
  if (!inside.empty() && CStreamLoadMgr::Exists())
    stream = CStreamLoadMgr::GetInstance().get_stream(NHelper::s2ws(inside), StreamLifetime::dont_cache);
  if (!stream) {
    if (err) *err += "file outside the model's folder or not found: " + path + "\n";
    return false;
  }
  FileAccess& access = *static_cast<FileAccess*>(user);
  const uint64_t size = stream->getData().size();
  const uint64_t budget = DecodeBudget::Bytes(DecodeBudget::Kind::archive_entry);
  if (size > budget || access.read_bytes > budget - size) {
    if (access.refusal.empty())
      access.refusal =
          fmt::format("the files it names would bring what is read of them to {} bytes, {}", access.read_bytes + size,
                      DecodeBudget::MoreThanAllowed(DecodeBudget::Kind::archive_entry));
    if (err) *err += access.refusal + "\n";
    return false;
  }
  access.read_bytes += size;
  out->assign(stream->getData().begin(), stream->getData().end());
  return true;
}

bool WriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not supported\n";
  return false;
}

// Pictures are not needed: they stay undecoded.
bool SkipImageData(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                   void*) {
  return true;
}

// What the reader's picture callback is handed: the model being read (its buffers and views come before its images)
// and the decoder of the caller with its data.
struct ImageLoading {
  const tinygltf::Model* model = nullptr;
  tinygltf::LoadImageDataFunction decode = nullptr;
  void* decode_user = nullptr;
};

// Whether the image's picture lies within the file: the reader (tinygltf 2.7) hands on the bytes of a picture kept in
// a buffer view without looking whether the view lies within its buffer, and a damaged file's view can reach past it.
bool PictureWithinBuffer(const tinygltf::Model& model, const tinygltf::Image& image) {
  if (image.bufferView < 0) return true;  // an embedded or external picture, read whole by the reader
  if (static_cast<size_t>(image.bufferView) >= model.bufferViews.size()) return false;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(image.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return false;
  const size_t buffer = model.buffers[static_cast<size_t>(view.buffer)].data.size();
  return view.byteOffset <= buffer && view.byteLength <= buffer - view.byteOffset;
}

// A picture whose view reaches past its buffer is skipped with a warning, as a picture that cannot be decoded is:
// the model shows without that texture. The others go to the caller's decoder.
bool LoadPicture(tinygltf::Image* image, const int index, std::string* error, std::string* warning, int width,
                 int height, const unsigned char* bytes, int size, void* user) {
  const ImageLoading& loading = *static_cast<const ImageLoading*>(user);
  if (!PictureWithinBuffer(*loading.model, *image)) {
    if (warning) *warning += "image " + std::to_string(index) + " lies beyond its buffer; it is skipped\n";
    image->image.clear();
    return true;
  }
  return loading.decode(image, index, error, warning, width, height, bytes, size, loading.decode_user);
}

// A model's description (its JSON) beyond this size, or holding more values than this, is refused before it is
// parsed: real models keep their data in binary buffers and describe themselves in kilobytes, while a large embedded
// data URI takes seconds to parse and millions of small values (a long list in "extras") hundreds of MiB once read.
constexpr uint64_t kMaxJsonBytes = uint64_t{8} << 20;
constexpr int64_t kMaxJsonValues = int64_t{1} << 19;
// What a description may hold, checked after the parse, before anything is built from it: the import makes an
// object for every node, walks every entry of a root or child list, builds a GL mesh for every primitive with all its
// vertices on the main thread and draws it for every node that shows it, every frame; the path finder walks the
// same. A real model has far fewer of each: its nodes are named once in its tree, and a mesh has a primitive for
// each of its materials.
constexpr size_t kMaxNodes = 10'000;
constexpr size_t kMaxRootEntries = kMaxNodes;
constexpr size_t kMaxChildEntries = kMaxNodes;
constexpr uint64_t kMaxPrimitives = 10'000;
constexpr uint64_t kMaxVertices = uint64_t{1} << 20;

// The first limit the parsed description passes, as a line naming it; "" when it holds none.
std::string LimitPassed(const tinygltf::Model& model) {
  const auto more_than = [](uint64_t count, const char* what, uint64_t limit) {
    return fmt::format("the model has {} {}, more than the {} a model may have", count, what, limit);
  };
  if (model.nodes.size() > kMaxNodes) return more_than(model.nodes.size(), "nodes", kMaxNodes);
  for (const tinygltf::Scene& scene : model.scenes)
    if (scene.nodes.size() > kMaxRootEntries)
      return more_than(scene.nodes.size(), "entries in a scene's root list", kMaxRootEntries);
  size_t children = 0;
  for (const tinygltf::Node& node : model.nodes) children += node.children.size();
  if (children > kMaxChildEntries) return more_than(children, "entries in its nodes' child lists", kMaxChildEntries);
  const std::vector<uint64_t> draws = MeshDraws(model);
  uint64_t primitives = 0;
  for (size_t m = 0; m < model.meshes.size(); ++m) primitives += draws[m] * model.meshes[m].primitives.size();
  if (primitives > kMaxPrimitives) return more_than(primitives, "primitives drawn", kMaxPrimitives);
  uint64_t vertices = 0;
  for (size_t m = 0; m < model.meshes.size(); ++m)
    for (const tinygltf::Primitive& primitive : model.meshes[m].primitives) {
      const PrimitiveSize size = SizeOf(model, primitive);
      vertices += draws[m] * std::max(size.positions, size.drawn);
    }
  if (vertices > kMaxVertices) return more_than(vertices, "vertices drawn", kMaxVertices);
  return {};
}

// The size of the JSON the file declares: the first chunk's length of a binary file, the whole of a text file.
uint64_t DeclaredJsonBytes(const std::string& bytes, bool binary) {
  if (!binary) return bytes.size();
  if (bytes.size() < 16) return 0;
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + 12, 4);
  return length;
}

// The JSON text of the file: all of a text file, the first chunk of a binary one (as far as the file holds it).
std::string_view JsonPart(const std::string& bytes, bool binary) {
  if (!binary) return bytes;
  constexpr size_t header_size = 12;
  constexpr size_t chunk_header_size = 8;
  if (bytes.size() < header_size + chunk_header_size) return {};
  uint32_t length = 0;
  std::memcpy(&length, bytes.data() + header_size, sizeof length);
  const size_t start = header_size + chunk_header_size;
  return std::string_view(bytes).substr(start, std::min<size_t>(length, bytes.size() - start));
}

}  // namespace

bool LooksBinary(const std::string& bytes) { return bytes.size() >= 4 && bytes.compare(0, 4, "glTF") == 0; }

std::vector<uint64_t> MeshDraws(const tinygltf::Model& model) {
  std::vector<uint64_t> draws(model.meshes.size(), 0);
  for (const tinygltf::Node& node : model.nodes)
    if (node.mesh >= 0 && static_cast<size_t>(node.mesh) < draws.size()) ++draws[static_cast<size_t>(node.mesh)];
  for (uint64_t& count : draws) count = std::max<uint64_t>(count, 1);
  return draws;
}

PrimitiveSize SizeOf(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  const auto position_entry = primitive.attributes.find("POSITION");
  if (position_entry == primitive.attributes.end()) return {};
  const std::optional<AccessorView> positions = ViewOf(model, position_entry->second);
  if (!positions) return {};
  uint64_t count = positions->count;
  if (primitive.indices >= 0) {
    const std::optional<AccessorView> indices = ViewOf(model, primitive.indices);
    if (!indices) return {};
    count = indices->count;
  }
  PrimitiveSize size{positions->count, 0};
  switch (primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode) {
    case TINYGLTF_MODE_TRIANGLES:
      size.drawn = count - count % 3;
      break;
    case TINYGLTF_MODE_TRIANGLE_STRIP:
    case TINYGLTF_MODE_TRIANGLE_FAN:
      size.drawn = count >= 3 ? 3 * (count - 2) : 0;
      break;
    case TINYGLTF_MODE_LINE:
      size.drawn = count - count % 2;
      break;
    case TINYGLTF_MODE_LINE_STRIP:
      size.drawn = count >= 2 ? 2 * (count - 1) : 0;
      break;
    case TINYGLTF_MODE_LINE_LOOP:
      size.drawn = count >= 2 ? 2 * (count - 1) + (count > 2 ? 2 : 0) : 0;
      break;
    default:
      break;
  }
  return size;
}

Outcome Read(const NStream& stream, bool binary, tinygltf::Model& model, std::string& error, std::string& warning,
             tinygltf::LoadImageDataFunction images, void* images_user) {
  const std::string& recorded = stream.getFilepathFromQorRoot();
  const std::string& bytes = stream.getData();
  FileAccess access;
  access.folder = recorded.substr(0, recorded.rfind('/') + 1);
  tinygltf::TinyGLTF reader;
  reader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &access});
  ImageLoading loading{&model, images != nullptr ? images : &SkipImageData, images != nullptr ? images_user : nullptr};
  reader.SetImageLoader(&LoadPicture, &loading);
  if (bytes.size() > UINT32_MAX) {
    error += "file too large\n";
    return Outcome::unreadable;
  }
  if (const uint64_t json_bytes = DeclaredJsonBytes(bytes, binary); json_bytes > kMaxJsonBytes) {
    error += "the description (JSON) is " + std::to_string(json_bytes) + " bytes, more than the " +
             std::to_string(kMaxJsonBytes) + " a model may have\n";
    return Outcome::over_a_limit;
  }
  // The reader walks the JSON recursively.
  const std::string_view json = JsonPart(bytes, binary);
  if (!NHelper::CheckJsonNesting(json, NHelper::s2ws(recorded))) {
    error += "JSON nested too deeply\n";
    return Outcome::unreadable;
  }
  if (const int64_t values = NHelper::JsonValuesAtMost(json); values > kMaxJsonValues) {
    error += fmt::format("the description (JSON) holds {} values, more than the {} a model may have\n", values,
                         kMaxJsonValues);
    return Outcome::over_a_limit;
  }
  const bool parsed = binary ? reader.LoadBinaryFromMemory(&model, &error, &warning,
                                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                                           static_cast<unsigned int>(bytes.size()), access.folder)
                             : reader.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                                          static_cast<unsigned int>(bytes.size()), access.folder);
  if (!access.refusal.empty()) {
    error = access.refusal + "\n";
    model = tinygltf::Model{};
    return Outcome::over_a_limit;
  }
  if (!parsed) return Outcome::unreadable;
  if (const std::string passed = LimitPassed(model); !passed.empty()) {
    error += passed + "\n";
    model = tinygltf::Model{};
    return Outcome::over_a_limit;
  }
  return Outcome::parsed;
}

bool Parse(const NStream& stream, bool binary, tinygltf::Model& model, std::string& error, std::string& warning,
           tinygltf::LoadImageDataFunction images, void* images_user) {
  return Read(stream, binary, model, error, warning, images, images_user) == Outcome::parsed;
}

int ComponentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR:
      return 1;
    case TINYGLTF_TYPE_VEC2:
      return 2;
    case TINYGLTF_TYPE_VEC3:
      return 3;
    case TINYGLTF_TYPE_VEC4:
      return 4;
    default:
      return 0;
  }
}

int ComponentSize(int component_type) {
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
      return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
      return 4;
    default:
      return 0;
  }
}

std::optional<AccessorView> ViewOf(const tinygltf::Model& model, int index) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return std::nullopt;
  const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
  if (accessor.sparse.isSparse || accessor.bufferView < 0 ||
      static_cast<size_t>(accessor.bufferView) >= model.bufferViews.size())
    return std::nullopt;
  const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
  if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return std::nullopt;
  const std::vector<unsigned char>& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;
  AccessorView out;
  out.components = ComponentCount(accessor.type);
  out.component_type = accessor.componentType;
  out.normalized = accessor.normalized;
  out.count = accessor.count;
  const int size = ComponentSize(accessor.componentType);
  if (out.components == 0 || size == 0) return std::nullopt;
  const size_t element = static_cast<size_t>(out.components) * static_cast<size_t>(size);
  out.stride = view.byteStride != 0 ? view.byteStride : element;
  if (out.stride < element || view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset ||
      accessor.byteOffset > view.byteLength)
    return std::nullopt;
  if (out.count != 0) {
    const size_t room = view.byteLength - accessor.byteOffset;
    if (room < element || (out.count - 1) > (room - element) / out.stride) return std::nullopt;
  }
  out.data = buffer.data() + view.byteOffset + accessor.byteOffset;
  return out;
}

namespace {
float ComponentAsFloat(const AccessorView& view, const unsigned char* at) {
  switch (view.component_type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float value;
      std::memcpy(&value, at, 4);
      return value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return view.normalized ? static_cast<float>(*at) / 255.0f : static_cast<float>(*at);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const auto value = static_cast<float>(static_cast<int8_t>(*at));
      return view.normalized ? std::max(value / 127.0f, -1.0f) : value;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t value;
      std::memcpy(&value, at, 2);
      return view.normalized ? static_cast<float>(value) / 65535.0f : static_cast<float>(value);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t value;
      std::memcpy(&value, at, 2);
      return view.normalized ? std::max(static_cast<float>(value) / 32767.0f, -1.0f) : static_cast<float>(value);
    }
    default:
      return 0.0f;
  }
}

}  // namespace

float AccessorFloat(const AccessorView& view, size_t i, int c) {
  return ComponentAsFloat(view,
                          view.data + i * view.stride + static_cast<size_t>(c) * ComponentSize(view.component_type));
}

glm::mat4 NodeTransformation(const tinygltf::Node& node) {
  if (node.matrix.size() == 16) {
    glm::mat4 m;
    for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
    return m;
  }
  glm::mat4 m(1.0f);
  if (node.translation.size() == 3)
    m = glm::translate(m, glm::vec3(node.translation[0], node.translation[1], node.translation[2]));
  if (node.rotation.size() == 4)
    m *= glm::mat4_cast(glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                  static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2])));
  if (node.scale.size() == 3) m = glm::scale(m, glm::vec3(node.scale[0], node.scale[1], node.scale[2]));
  return m;
}

std::optional<std::vector<uint32_t>> ReadIndices(const tinygltf::Model& model, int index, size_t vertex_count) {
  const std::optional<AccessorView> view = ViewOf(model, index);
  if (!view || view->components != 1) return std::nullopt;
  std::vector<uint32_t> indices(view->count);
  for (size_t i = 0; i < view->count; ++i) {
    const unsigned char* at = view->data + i * view->stride;
    uint32_t value = 0;
    switch (view->component_type) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        value = *at;
        break;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, at, 2);
        value = v;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        std::memcpy(&value, at, 4);
        break;
      default:
        return std::nullopt;
    }
    if (value >= vertex_count) return std::nullopt;
    indices[i] = value;
  }
  return indices;
}

std::vector<uint32_t> TriangleList(int mode, const std::vector<uint32_t>& order) {
  std::vector<uint32_t> list;
  if (order.size() < 3) return list;
  for (size_t i = 2; i < order.size(); ++i) {
    if (mode == TINYGLTF_MODE_TRIANGLE_FAN) {
      list.insert(list.end(), {order[0], order[i - 1], order[i]});
    } else if (i % 2 == 0) {
      list.insert(list.end(), {order[i - 2], order[i - 1], order[i]});
    } else {
      list.insert(list.end(), {order[i - 1], order[i - 2], order[i]});
    }
  }
  return list;
}

}  // namespace qor::GltfFile
