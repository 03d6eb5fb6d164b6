// NLight's components, factory and debug marker.
#include "80.Obj/Lights/NLight.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>

#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"

namespace qor {

// Assembles a light from components alone and draws its debug marker. Create runs one update
// before the light is handed out, and Render quietly does nothing unless both the camera and
// render managers exist.
sLight::sLight() {
  AddComponent<CRenderable>();
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
}

std::shared_ptr<NLight> NLight::Create(const tstring& name) {
  auto light = std::make_shared<NLight>(name);
  light->Update();
  return light;
}

void NLight::Render() {
  if (!CCameraMgr::Exists() || !CRenderMgr::Exists()) return;
  const sLight& state = GetState();
  glm::mat4 wvp = CCameraMgr::GetInstance().GetWVPMatrix(state.GetComponent<CTransform>(),
                                                         state.GetComponent<CRenderable>().GetCameraRelationship());
  // Overwrites the three diagonal entries but keeps the translation column, so the marker stays at
  // the light's place. The scale below then turns each 1 into 10, whatever scale the combined
  // matrix held there.
  for (int i = 0; i < 3; ++i) wvp[i][i] = 1.0f;
  CRenderMgr::GetInstance().RenderWireframe(wvp * glm::scale(glm::mat4(1.0f), glm::vec3(10, 10, 10)),
                                            glm::vec4(255, 0, 0, 255));
}

}  // namespace qor
