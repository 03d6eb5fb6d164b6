// NShader: the base of the effect shaders (fades, alpha masks, image transitions, user shaders): a named, timed
// effect that draws one target object (or, as a post shader, the whole frame) through its own program. Stacked
// and advanced by an object's CShaderCtrl or by the render manager; rebuilt from saves by CreateFromData.
#pragma once

#include <cstdint>
#include <memory>

#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class NObj;
class NShader_SpriteImpl;

class NShader {
 public:
  explicit NShader(tstring name);
  // A waiting script whose effect is dropped before its end reads on.
  virtual ~NShader();
  NShader(const NShader&) = delete;
  NShader& operator=(const NShader&) = delete;

  // The base writes an empty "NShader" element; every kind writes its own.
  virtual void SaveToData(pugi::xml_node parent) const;
  // Advances the effect by the frame time; true when it has finished. The base finds a target that was saved
  // by name again and answers false when it cannot (the kinds call it first).
  virtual bool Update(float ms);
  // Pushes the effect's current values into its program.
  virtual void UpdateShaderVars() {}
  // The end of the effect; the base lets a waiting script read on.
  virtual void OnFinish();

  // The effect's GL program; null (a failed check) before the kind built it.
  NShader_SpriteImpl* GetImpl() const;
  NObj* GetTarget() const { return m_target; }
  // Keeps the target's current name too, so that it can be found again after a load.
  void SetTarget(NObj* target);
  const tstring& GetName() const { return _name; }
  const tstring& GetTargetName() const { return m_target_name; }

  // The common attributes of every kind's element: `_name`, and `m_target_name` while a target is set.
  void SaveBaseAttributes(pugi::xml_node shader_node) const;
  void LoadBaseAttributes(pugi::xml_node shader_node);
  // The shader the element describes; none for "NShader", and none (a failed check) for an unknown element.
  static std::unique_ptr<NShader> CreateFromData(pugi::xml_node shader_node);

  // A shader made by a waiting command: the current parser must be in TRY_WAIT_CMDFIN (else a failed check and
  // false: no shader is to be made); it is switched to WAIT_CMDFIN until the effect ends.
  bool HoldWaitingParser();
  // Lets the waiting parser read on (once) when it still waits; logs the release.
  void ReleaseWaitingParser();
  bool IsSyncCmd() const { return sync_cmd; }

 protected:
  tstring _name;
  std::shared_ptr<NShader_SpriteImpl> m_shaderfile;
  NObj* m_target = nullptr;
  tstring m_target_name;
  // The waiting-command convention every kind shares.
  bool sync_cmd = false;
  int32_t src_script_idx = 0;
};

}  // namespace qor
