// CShaderMgr: the engine's built-in GL programs, one shared object per registry name, compiled on first request;
// its Init refuses a context without GLSL ES 3.00. Created by CoreMgr::InitManagers after the audio manager.
#pragma once

#include <memory>
#include <unordered_map>

#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace qor {

namespace GL {
class ShaderProgram;
}

class CShaderMgr : public CoreUtility::Singleton<CShaderMgr> {
 public:
  CShaderMgr();
  virtual ~CShaderMgr();

  // True when the current context runs OpenGL ES 3.0 or later; otherwise one line on the error output.
  bool Init();
  // The shared program of a registry name ("vn_magnum_flat3d", "vn_magnum_FlatGL3D_tex",
  // "vn_NShader_SpriteAnimationImpl", "vn_NShader_GlyphImpl", "vn_NShader_GlyphBatchImpl",
  // "vn_NShader_GlyphBatchPlainImpl", "vn_NShader_GlyphPictureImpl"); null, with a failed check, for any other name.
  std::shared_ptr<GL::ShaderProgram> loadShader(const tstring& name);
  // How many programs were made (each name once).
  size_t ProgramsMade() const { return _programs.size(); }

 private:
  std::unordered_map<tstring, std::shared_ptr<GL::ShaderProgram>> _programs;
};

}  // namespace qor
