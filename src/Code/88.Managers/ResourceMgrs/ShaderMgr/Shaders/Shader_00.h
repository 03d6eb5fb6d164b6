// NShader: the base of the effect shaders (fades, alpha masks, image transitions, user shaders) that an
// object's CShaderCtrl stacks and advances. This first form holds what the shader controller asks of it.
#pragma once

#include <memory>

#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class NObj;
class NShader_SpriteImpl;

// TODO(effect shaders): the GL program, the target look-up by name, the base attributes and the factory of
// the shader kinds.
class NShader {
 public:
  explicit NShader(tstring name) : _name(std::move(name)) {}
  virtual ~NShader() = default;

  virtual void SaveToData(pugi::xml_node parent) const;
  // Advances the effect by the frame time; true when it has finished.
  virtual bool Update(float ms) { return ms < 0; }
  virtual void UpdateShaderVars() {}
  virtual void OnFinish() {}

  // The effect's GL program; none (a failed check) before it is built.
  NShader_SpriteImpl* GetImpl() const;
  NObj* GetTarget() const { return m_target; }
  void SetTarget(NObj* target) { m_target = target; }
  const tstring& GetName() const { return _name; }
  // The shader its element describes; none for an element it does not know.
  static std::unique_ptr<NShader> CreateFromData(pugi::xml_node shader_node);

 protected:
  tstring _name;
  std::shared_ptr<NShader_SpriteImpl> m_shaderfile;
  NObj* m_target = nullptr;
  tstring m_target_name;
};

}  // namespace qor
