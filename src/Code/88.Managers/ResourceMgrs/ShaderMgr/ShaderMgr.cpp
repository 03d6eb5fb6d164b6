// The registry of built-in programs and the GLSL version gate.
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"

#include <array>

#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlatShader.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00_SpriteAnimationImpl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphBatchImpl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_GlyphImpl.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/Platform/DebugStream.h"

namespace qor {
namespace {

// The makers are plain function pointers, so the lambdas in the table must capture nothing; a
// program's variant is fixed by the arguments written in its row.
struct RegistryRow {
  const wchar_t* name;
  std::shared_ptr<GL::ShaderProgram> (*make)();
};

template <class Program, class... Args>
std::shared_ptr<GL::ShaderProgram> Make(Args... args) {
  return std::make_shared<Program>(args...);
}

// The count must match the rows: a spare element would have a null name, which loadShader would
// then compare against.
const std::array<RegistryRow, 7> kRegistry{{
    {L"vn_magnum_flat3d", [] { return Make<FlatShader>(false); }},
    {L"vn_magnum_FlatGL3D_tex", [] { return Make<FlatShader>(true); }},
    {L"vn_NShader_SpriteAnimationImpl", [] { return Make<NShader_SpriteAnimationImpl>(); }},
    {L"vn_NShader_GlyphImpl", [] { return Make<NShader_GlyphImpl>(); }},
    {L"vn_NShader_GlyphBatchImpl", [] { return Make<NShader_GlyphBatchImpl>(true); }},
    {L"vn_NShader_GlyphBatchPlainImpl", [] { return Make<NShader_GlyphBatchImpl>(false); }},
    {L"vn_NShader_GlyphPictureImpl", [] { return Make<NShader_GlyphPictureImpl>(); }},
}};

constexpr int kRequiredMajorVersion = 3;

}  // namespace

CShaderMgr::CShaderMgr() = default;

CShaderMgr::~CShaderMgr() = default;

// Only the major version is compared, so 3.0 and 3.2 both pass and 2.0 is refused.
bool CShaderMgr::Init() {
  if (GL::MajorVersion() >= kRequiredMajorVersion) return true;
  qor::Error{} << "glsl required version"
               << "GLSL 300 es"
               << "is not supported";
  return false;
}

// The map keeps a reference to every program it hands out, so a program lives at least as long as
// its entry, even after all callers drop it. The table is searched only when the map has no entry.
// An unknown name is not remembered, so each request for it searches again and reports again.
std::shared_ptr<GL::ShaderProgram> CShaderMgr::loadShader(const tstring& name) {
  if (const auto found = _programs.find(name); found != _programs.end()) return found->second;
  for (const RegistryRow& row : kRegistry) {
    if (name != row.name) continue;
    std::shared_ptr<GL::ShaderProgram> program = row.make();
    _programs.emplace(name, program);
    return program;
  }
  TECORE_REPORT_FAILED("resource");
  return nullptr;
}

}  // namespace qor
