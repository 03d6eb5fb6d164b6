// DrawSignature: a running hash of every GL call of the layer that decides what a later draw puts on a target
// (programs and uniforms, vertex data, texture and sampler bindings, uploads, framebuffers, blend and depth
// state, draws). The render manager takes it once per frame: two frames with the same calls draw the same pixels.
// Main thread only, as all GL work.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::GL::DrawSignature {

// What kind of call the words that follow belong to.
enum Tag : uint64_t {
  kProgram = 0x5101,
  kUniform,
  kBufferData,
  kMeshBuffer,
  kDraw,
  kTextureStorage,
  kTextureUpload,
  kTextureParameters,
  kTextureBind,
  kSamplerBind,
  kFramebufferBind,
  kFramebufferClear,
  kFramebufferAttach,
  kRenderbufferStorage,
  kBlend,
  kDepth,
  kViewport,
  kFrameCopied,
};

namespace Detail {
inline uint64_t& Hash() {
  static uint64_t hash = 0;
  return hash;
}
inline uint64_t& Draws() {
  static uint64_t draws = 0;
  return draws;
}
}  // namespace Detail

// While probing, draws and clears are signed but not sent to GL: the frame only finds out whether it changed.
// Everything else (uniforms, uploads, bindings) still goes to GL, so the context ends the frame as a drawn frame
// would leave it.
inline bool& Probing() {
  static bool probing = false;
  return probing;
}

// Each step is a bijection of the running hash for a given word, so two call sequences that differ in one word
// never end in the same hash.
inline void AddWord(uint64_t word) {
  uint64_t& hash = Detail::Hash();
  hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
  hash ^= hash >> 29;
}
inline void AddWords(uint64_t a, uint64_t b) {
  AddWord(a);
  AddWord(b);
}
void AddBytes(const void* data, std::size_t size);
// A draw call of a vertex array; what it draws follows.
inline void AddDraw(uint64_t vertex_array) {
  ++Detail::Draws();
  AddWords(kDraw, vertex_array);
}
// How many draws were signed since the start (probed ones too): a pass that signed none drew no pixel.
inline uint64_t DrawsSigned() { return Detail::Draws(); }
// A uniform's location and the bytes set at it.
inline void AddUniform(int location, const void* data, std::size_t size) {
  AddWords(kUniform, static_cast<uint64_t>(static_cast<int64_t>(location)));
  AddBytes(data, size);
}
// Content that changed where the bytes are not worth hashing (a texture upload): a number never used before.
void AddFreshWord();

// The hash of everything added since the previous Take; the next one starts from nothing.
inline uint64_t Take() {
  const uint64_t hash = Detail::Hash();
  Detail::Hash() = 0;
  return hash;
}

}  // namespace qor::GL::DrawSignature
