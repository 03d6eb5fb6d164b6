// Vertex buffers and meshes.
#include "90.Utility/GL/Mesh.h"

#include <GLES3/gl3.h>

#include <algorithm>

#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/GL/ShaderProgram.h"

namespace qor::GL {

// Owns GL buffers and vertex arrays and issues the draws that read them. A buffer is filled first
// or later, then attached to a mesh, whose vertex array records the attribute layout while the
// mesh shares ownership of the buffer. Uploads, attachments and draws also feed their inputs to
// DrawSignature, and a draw stops after that, before its GL draw call, while DrawSignature is
// probing. Methods that bind a buffer or vertex array put the binding back to 0, not to what it
// was before.
Buffer::Buffer() { glGenBuffers(1, &_id); }

Buffer::~Buffer() {
  if (_id != 0) glDeleteBuffers(1, &_id);
}

Buffer& Buffer::setData(const void* data, std::size_t bytes) {
  DrawSignature::AddWords(DrawSignature::kBufferData, _id);
  DrawSignature::AddBytes(data, bytes);
  glBindBuffer(GL_ARRAY_BUFFER, _id);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  _size = bytes;
  return *this;
}

// Same steps as setData apart from the usage hint; glBufferData gives the buffer new storage on
// each call, so the size may change from one to the next.
Buffer& Buffer::setStreamData(const void* data, std::size_t bytes) {
  DrawSignature::AddWords(DrawSignature::kBufferData, _id);
  DrawSignature::AddBytes(data, bytes);
  glBindBuffer(GL_ARRAY_BUFFER, _id);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STREAM_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  _size = bytes;
  return *this;
}

Buffer& Buffer::setSubData(std::size_t offset, const void* data, std::size_t bytes) {
  if (offset >= _size || bytes == 0) return *this;
  // Cuts the write at the end of the storage: with 12 bytes stored, 10 bytes at offset 8 become 4.
  // The early return above keeps the subtraction from wrapping. The signature below therefore sees
  // only the bytes really written.
  bytes = std::min(bytes, _size - offset);
  DrawSignature::AddWords(DrawSignature::kBufferData, _id);
  DrawSignature::AddWord(offset);
  DrawSignature::AddBytes(data, bytes);
  glBindBuffer(GL_ARRAY_BUFFER, _id);
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return *this;
}

Buffer& Buffer::setIndices(const std::vector<uint32_t>& indices) {
  const std::size_t bytes = indices.size() * sizeof(uint32_t);
  DrawSignature::AddWords(DrawSignature::kBufferData, _id);
  DrawSignature::AddBytes(indices.data(), bytes);
  // Bound without a vertex array, so that no vertex array takes it as its own.
  glBindVertexArray(0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _id);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  _size = bytes;
  return *this;
}

Mesh::Mesh(Primitive primitive, int vertex_count) : _primitive(primitive), _vertex_count(vertex_count) {
  glGenVertexArrays(1, &_vertex_array);
}

Mesh::~Mesh() {
  if (_vertex_array != 0) glDeleteVertexArrays(1, &_vertex_array);
}

// Divisor 0 makes the attributes advance with each vertex.
Mesh& Mesh::addVertexBuffer(std::shared_ptr<Buffer> buffer, int stride,
                            std::initializer_list<VertexAttribute> attributes) {
  addBuffer(std::move(buffer), stride, attributes, 0);
  return *this;
}

Mesh& Mesh::addInstanceBuffer(std::shared_ptr<Buffer> buffer, int stride,
                              std::initializer_list<VertexAttribute> attributes) {
  // Recorded before the buffer is moved away below. The feed holds only the buffer's id; the
  // shared pointer that addBuffer stores keeps that id alive. The attributes are copied because an
  // initializer list does not outlive the call.
  _instance_feeds.push_back({buffer->id(), stride, std::vector<VertexAttribute>(attributes)});
  addBuffer(std::move(buffer), stride, attributes, 1);
  return *this;
}

void Mesh::addBuffer(std::shared_ptr<Buffer> buffer, int stride, std::initializer_list<VertexAttribute> attributes,
                     unsigned divisor) {
  DrawSignature::AddWords(DrawSignature::kMeshBuffer, _vertex_array);
  DrawSignature::AddWords(buffer->id(), divisor);
  glBindVertexArray(_vertex_array);
  // glVertexAttribPointer stores whichever array buffer is bound at that moment in the vertex
  // array, so this must come before the loop. Unbinding the buffer afterwards does not detach it.
  glBindBuffer(GL_ARRAY_BUFFER, buffer->id());
  for (const VertexAttribute& attribute : attributes) {
    glEnableVertexAttribArray(attribute.location);
    glVertexAttribPointer(attribute.location, attribute.components, GL_FLOAT, GL_FALSE, stride,
                          // GL takes the offset into the bound buffer as a pointer.
                          reinterpret_cast<const void*>(attribute.offset));  // NOLINT(performance-no-int-to-ptr)
    glVertexAttribDivisor(attribute.location, divisor);
  }
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  _buffers.push_back(std::move(buffer));
}

namespace {

// Any value other than the two triangle kinds draws as lines, so a new primitive needs its own
// case here.
GLenum ModeOf(Mesh::Primitive primitive) {
  return primitive == Mesh::Primitive::triangles        ? GL_TRIANGLES
         : primitive == Mesh::Primitive::triangle_strip ? GL_TRIANGLE_STRIP
                                                        : GL_LINES;
}

}  // namespace

// The program is put in use and the draw recorded even while probing; only the GL draw itself is
// left out.
void Mesh::draw(const ShaderProgram& program) const {
  program.use();
  DrawSignature::AddDraw(_vertex_array);
  DrawSignature::AddWords(static_cast<uint64_t>(_primitive), static_cast<uint64_t>(_vertex_count));
  if (DrawSignature::Probing()) return;
  glBindVertexArray(_vertex_array);
  glDrawArrays(ModeOf(_primitive), 0, _vertex_count);
  glBindVertexArray(0);
}

void Mesh::drawInstanced(const ShaderProgram& program, int instances) const {
  // Zero or negative counts return before the program is used or anything is recorded.
  if (instances <= 0) return;
  program.use();
  DrawSignature::AddDraw(_vertex_array);
  DrawSignature::AddWords(static_cast<uint64_t>(_primitive), static_cast<uint64_t>(_vertex_count));
  DrawSignature::AddWord(static_cast<uint64_t>(instances));
  if (DrawSignature::Probing()) return;
  glBindVertexArray(_vertex_array);
  glDrawArraysInstanced(ModeOf(_primitive), 0, _vertex_count, instances);
  glBindVertexArray(0);
}

void Mesh::drawInstancedFrom(const ShaderProgram& program, int first, int instances) const {
  if (instances <= 0 || first < 0) return;
  // From instance 0 the attribute pointers already stand right, so the plain instanced draw does
  // and no pointers need moving.
  if (first == 0) {
    drawInstanced(program, instances);
    return;
  }
  program.use();
  DrawSignature::AddDraw(_vertex_array);
  DrawSignature::AddWords(static_cast<uint64_t>(_primitive), static_cast<uint64_t>(_vertex_count));
  DrawSignature::AddWords(static_cast<uint64_t>(instances), static_cast<uint64_t>(first));
  if (DrawSignature::Probing()) return;
  glBindVertexArray(_vertex_array);
  // OpenGL ES 3.0 has no draw call that takes a first instance, so the attribute pointers are
  // shifted for this one draw. The vertex array keeps them, and the other draws expect instance 0,
  // so they must be set back before it is unbound.
  pointInstancesAt(first);
  glDrawArraysInstanced(ModeOf(_primitive), 0, _vertex_count, instances);
  pointInstancesAt(0);
  glBindVertexArray(0);
}

// The mesh's vertex array must be bound by the caller, since the pointers are written into
// whichever one is current. Divisors and enabled attributes stay as addBuffer set them.
void Mesh::pointInstancesAt(int first) const {
  for (const InstanceFeed& feed : _instance_feeds) {
    glBindBuffer(GL_ARRAY_BUFFER, feed.buffer);
    // Instance 3 with a stride of 16 starts at byte 48, so an attribute at offset 8 is read from
    // byte 56.
    const std::size_t start = static_cast<std::size_t>(first) * static_cast<std::size_t>(feed.stride);
    for (const VertexAttribute& attribute : feed.attributes)
      glVertexAttribPointer(
          attribute.location, attribute.components, GL_FLOAT, GL_FALSE, feed.stride,
          // GL takes the offset into the bound buffer as a pointer.
          reinterpret_cast<const void*>(start + attribute.offset));  // NOLINT(performance-no-int-to-ptr)
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

Mesh& Mesh::setIndexBuffer(std::shared_ptr<Buffer> indices) {
  DrawSignature::AddWords(DrawSignature::kMeshBuffer, _vertex_array);
  DrawSignature::AddWords(indices->id(), 0xE1);
  glBindVertexArray(_vertex_array);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->id());
  // The index buffer binding belongs to the vertex array, so the array is unbound first and the
  // buffer is left bound in it. Unbinding the buffer before this would take the indices away from
  // the mesh.
  glBindVertexArray(0);
  _buffers.push_back(std::move(indices));
  return *this;
}

void Mesh::drawIndexedRange(const ShaderProgram& program, int first, int count) const {
  if (count <= 0 || first < 0) return;
  program.use();
  DrawSignature::AddDraw(_vertex_array);
  // The extra bits keep these words apart from those of the unindexed draws, which record the bare
  // primitive.
  DrawSignature::AddWords(static_cast<uint64_t>(_primitive) | 0xE100, static_cast<uint64_t>(first));
  DrawSignature::AddWord(static_cast<uint64_t>(count));
  if (DrawSignature::Probing()) return;
  glBindVertexArray(_vertex_array);
  // `count` is a number of indices, not of triangles, and the start is given in bytes: index 6
  // begins at byte 24.
  glDrawElements(ModeOf(_primitive), count, GL_UNSIGNED_INT,
                 // GL takes the offset into the bound buffer as a pointer.
                 // NOLINTNEXTLINE(performance-no-int-to-ptr)
                 reinterpret_cast<const void*>(static_cast<std::size_t>(first) * sizeof(uint32_t)));
  glBindVertexArray(0);
}

std::shared_ptr<Mesh> MakeMesh(Mesh::Primitive primitive, const std::vector<float>& floats, int floats_per_vertex,
                               std::initializer_list<VertexAttribute> attributes) {
  auto buffer = std::make_shared<Buffer>();
  buffer->setData(floats.data(), floats.size() * sizeof(float));
  // Twenty floats at 5 per vertex make 4 vertices with a stride of 20 bytes. The division drops an
  // incomplete last vertex, and `floats_per_vertex` must not be 0.
  auto mesh = std::make_shared<Mesh>(primitive, static_cast<int>(floats.size()) / floats_per_vertex);
  mesh->addVertexBuffer(std::move(buffer), floats_per_vertex * static_cast<int>(sizeof(float)), attributes);
  return mesh;
}

}  // namespace qor::GL
