// GltfFile: reading glTF files (binary or text) from a stream's bytes with the external files they name taken
// only from inside the file's own folder through the stream manager, and bound-checked views of their accessors.
// Used by the model buffer's import and by the path finder's model walk areas.
#pragma once

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_FS
// The reader's writers name file streams even without file access.
#include <fstream>
// clang-format off
#include <tiny_gltf.h>
// clang-format on

#include <cstddef>
#include <cstdint>
#include <glm/mat4x4.hpp>
#include <optional>
#include <string>
#include <vector>

class NStream;

namespace qor::GltfFile {

// What reading a file gave: its description, nothing (damaged, or beyond what the reader takes), or a refusal for
// passing one of the limits a model is held to (its JSON's size and values, what the files it names take, its nodes,
// the entries of its root and child lists, the primitives and vertices it draws), checked before anything is built
// from it.
enum class Outcome { parsed, unreadable, over_a_limit };

// Parses the stream's bytes as a binary (".glb") or a text glTF file. Buffers and images named by a URI come
// only from the file's own folder or below it: absolute paths, "..", URI schemes (network addresses) and paths
// that leave the project are refused. `images` decodes embedded and external pictures (null: pictures are left
// undecoded). The reader's words, or the limit passed, in `error` when the file is not parsed.
Outcome Read(const NStream& stream, bool binary, tinygltf::Model& model, std::string& error, std::string& warning,
             tinygltf::LoadImageDataFunction images = nullptr, void* images_user = nullptr);
// Read, true when parsed.
bool Parse(const NStream& stream, bool binary, tinygltf::Model& model, std::string& error, std::string& warning,
           tinygltf::LoadImageDataFunction images = nullptr, void* images_user = nullptr);

// True when the bytes begin like a binary glTF file.
bool LooksBinary(const std::string& bytes);

// The bytes of every element of an accessor.
struct AccessorView {
  const unsigned char* data = nullptr;
  size_t stride = 0;
  size_t count = 0;
  int components = 0;
  int component_type = 0;
  bool normalized = false;
};

// Components per element of an accessor type (1 for SCALAR ... 4 for VEC4), 0 for others.
int ComponentCount(int type);
// Bytes of one component, 0 for an unknown component type.
int ComponentSize(int component_type);
// The accessor's view; none when the accessor is sparse or any element lies outside its buffer.
std::optional<AccessorView> ViewOf(const tinygltf::Model& model, int index);
// Element i, component c, as a float (normalised integers scaled).
float AccessorFloat(const AccessorView& view, size_t i, int c);
// For each mesh, the most times it is drawn: once for every node that names it (a node reached twice in the tree is
// skipped), and once at least, as every mesh is built.
std::vector<uint64_t> MeshDraws(const tinygltf::Model& model);
// A primitive's stored positions, and the vertices it is drawn with (every one written out: three a triangle, two a
// line, none for points); both 0 when its positions or indices cannot be read (its mesh is then skipped).
struct PrimitiveSize {
  uint64_t positions = 0;
  uint64_t drawn = 0;
};
PrimitiveSize SizeOf(const tinygltf::Model& model, const tinygltf::Primitive& primitive);
// A node's local matrix: its matrix, or translation, rotation and scale.
glm::mat4 NodeTransformation(const tinygltf::Node& node);
// The elements of an index accessor; none when it holds no whole numbers or any of them is not below vertex_count.
std::optional<std::vector<uint32_t>> ReadIndices(const tinygltf::Model& model, int index, size_t vertex_count);
// The triangles of a strip or fan as a list of vertex references, three a triangle, each turned as the strip or fan
// turns its first one.
std::vector<uint32_t> TriangleList(int mode, const std::vector<uint32_t>& order);

}  // namespace qor::GltfFile
