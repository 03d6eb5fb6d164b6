// CRenderMgr's save element "CRenderMgr": the screen-wide post shader (a wipe through an alpha texture) with the
// time it has run, so that a loaded game goes on with it. Written and read by the game-state save and load.
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "81.Components/Shader/ShaderCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/Shader_00.h"
#include "89.Misc/Helper.h"

namespace qor {

void CRenderMgr::SaveToData(pugi::xml_node parent) const {
  if (!HasPostShaders()) return;
  pugi::xml_node node = parent.append_child("CRenderMgr");
  // Only the first is in effect (AddPostShader keeps one).
  _post_shader_ctrl->GetShaderList().front()->SaveToData(node);
}

std::optional<std::shared_ptr<NShader>> CRenderMgr::PostShaderFromData(pugi::xml_node parent) {
  const pugi::xml_node shader_node = parent.child("CRenderMgr").first_child();
  if (!shader_node) return nullptr;
  std::shared_ptr<NShader> shader = NShader::CreateFromData(shader_node);
  if (!shader) {
    LogOrConsole(kLogError,
                 fmt::format(L"the saved screen effect '{}' cannot be rebuilt", NHelper::s2ws(shader_node.name())));
    return std::nullopt;
  }
  return shader;
}

}  // namespace qor
