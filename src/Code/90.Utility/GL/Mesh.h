// Buffer and Mesh: GL vertex data, owned. A mesh keeps its vertex array, the buffers it reads (shared, so one
// buffer can feed several meshes), its primitive and vertex count, and draws with a given program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "90.Utility/GL/GLTypes.h"

namespace qor::GL {

class ShaderProgram;

class Buffer {
 public:
  Buffer();
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  Id id() const { return _id; }
  std::size_t size() const { return _size; }
  // Replaces the content as an array buffer with static-draw usage.
  Buffer& setData(const void* data, std::size_t bytes);
  // Replaces the content with fresh storage of stream-draw usage: data written once per draw, and draws already
  // issued keep reading what they were given.
  Buffer& setStreamData(const void* data, std::size_t bytes);
  // Replaces `bytes` bytes from `offset` on, within the present storage (nothing beyond its end).
  Buffer& setSubData(std::size_t offset, const void* data, std::size_t bytes);
  // Replaces the content as an element (index) buffer of 32-bit indices with static-draw usage.
  Buffer& setIndices(const std::vector<uint32_t>& indices);

 private:
  Id _id = 0;
  std::size_t _size = 0;
};

// One float attribute read from a vertex buffer.
struct VertexAttribute {
  unsigned location;
  int components;
  std::size_t offset;
};

class Mesh {
 public:
  enum class Primitive { triangles, triangle_strip, lines };

  Mesh(Primitive primitive, int vertex_count);
  ~Mesh();
  Mesh(const Mesh&) = delete;
  Mesh& operator=(const Mesh&) = delete;

  // The buffer feeds these attributes, each vertex `stride` bytes after the one before.
  Mesh& addVertexBuffer(std::shared_ptr<Buffer> buffer, int stride, std::initializer_list<VertexAttribute> attributes);
  // The buffer feeds these attributes once per instance, each instance `stride` bytes after the one before.
  Mesh& addInstanceBuffer(std::shared_ptr<Buffer> buffer, int stride,
                          std::initializer_list<VertexAttribute> attributes);
  int vertexCount() const { return _vertex_count; }
  // Draws every vertex with the program.
  void draw(const ShaderProgram& program) const;
  // Draws every vertex `instances` times with the program, the instances in order.
  void drawInstanced(const ShaderProgram& program, int instances) const;
  // The same for `instances` instances of the instance buffers from instance `first` on.
  void drawInstancedFrom(const ShaderProgram& program, int first, int instances) const;
  // The vertices are read through the 32-bit indices of the buffer (kept by the vertex array).
  Mesh& setIndexBuffer(std::shared_ptr<Buffer> indices);
  // Draws the vertices that `count` indices from index `first` name, with the program.
  void drawIndexedRange(const ShaderProgram& program, int first, int count) const;

 private:
  Id _vertex_array = 0;
  Primitive _primitive;
  int _vertex_count;
  std::vector<std::shared_ptr<Buffer>> _buffers;
  // What each instance buffer feeds, to read it from another instance on.
  struct InstanceFeed {
    Id buffer;
    int stride;
    std::vector<VertexAttribute> attributes;
  };
  std::vector<InstanceFeed> _instance_feeds;
  // Points the instance attributes at instance `first`.
  void pointInstancesAt(int first) const;

  void addBuffer(std::shared_ptr<Buffer> buffer, int stride, std::initializer_list<VertexAttribute> attributes,
                 unsigned divisor);
};

// The mesh of one interleaved float vertex array: a static-draw buffer of `floats` with the attributes.
std::shared_ptr<Mesh> MakeMesh(Mesh::Primitive primitive, const std::vector<float>& floats, int floats_per_vertex,
                               std::initializer_list<VertexAttribute> attributes);

}  // namespace qor::GL
