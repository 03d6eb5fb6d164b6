// GltfFile: the glTF reader itself (the one place that compiles it), its confined file access and the
// accessor views. See GltfFile.h.
#define TINYGLTF_IMPLEMENTATION
#include "81.Components/Buffers/ModelBuffer/GltfFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/quaternion.hpp>
#include <memory>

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

// A model's description (its JSON) beyond this size is refused before it is parsed: real models keep their data in
// binary buffers and describe themselves in kilobytes, while a large embedded data URI or node list takes seconds.
constexpr uint64_t kMaxJsonBytes = uint64_t{8} << 20;
// More nodes than this are refused after the parse, before anything is built from them.
constexpr size_t kMaxNodes = 10'000;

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

bool Parse(const NStream& stream, bool binary, tinygltf::Model& model, std::string& error, std::string& warning,
           tinygltf::LoadImageDataFunction images, void* images_user) {
  const std::string& recorded = stream.getFilepathFromQorRoot();
  const std::string& bytes = stream.getData();
  FileAccess access{recorded.substr(0, recorded.rfind('/') + 1)};
  tinygltf::TinyGLTF reader;
  reader.SetFsCallbacks({&FileExists, &ExpandFilePath, &ReadWholeFile, &WriteWholeFile, &access});
  ImageLoading loading{&model, images != nullptr ? images : &SkipImageData, images != nullptr ? images_user : nullptr};
  reader.SetImageLoader(&LoadPicture, &loading);
  if (bytes.size() > UINT32_MAX) {
    error += "file too large\n";
    return false;
  }
  if (const uint64_t json_bytes = DeclaredJsonBytes(bytes, binary); json_bytes > kMaxJsonBytes) {
    error += "the description (JSON) is " + std::to_string(json_bytes) + " bytes, more than the " +
             std::to_string(kMaxJsonBytes) + " a model may have\n";
    return false;
  }
  // The reader walks the JSON recursively.
  if (!NHelper::CheckJsonNesting(JsonPart(bytes, binary), NHelper::s2ws(recorded))) {
    error += "JSON nested too deeply\n";
    return false;
  }
  const bool parsed = binary ? reader.LoadBinaryFromMemory(&model, &error, &warning,
                                                           reinterpret_cast<const unsigned char*>(bytes.data()),
                                                           static_cast<unsigned int>(bytes.size()), access.folder)
                             : reader.LoadASCIIFromString(&model, &error, &warning, bytes.data(),
                                                          static_cast<unsigned int>(bytes.size()), access.folder);
  if (parsed && model.nodes.size() > kMaxNodes) {
    error += "the model has " + std::to_string(model.nodes.size()) + " nodes, more than the " +
             std::to_string(kMaxNodes) + " a model may have\n";
    return false;
  }
  return parsed;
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
