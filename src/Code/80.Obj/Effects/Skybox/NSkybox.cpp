// NSkybox's components, factory and draw.
#include "80.Obj/Effects/Skybox/NSkybox.h"

#include "81.Components/Buffers/CubeBuffer/CubeBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureCube.h"

namespace qor {

// Draws a sky as a cube textured with six face images. The cube texture belongs to the object and
// not to its state, so the state carries no picture component. Render dereferences that texture,
// so Create has to load it first.
sSkybox::sSkybox() {
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
}

NSkybox::NSkybox(const tstring& name) : StateObj<sSkybox>(NType::sysSkybox, name) {}
NSkybox::~NSkybox() = default;

std::shared_ptr<NSkybox> NSkybox::Create(const tstring& name, const tstring& face0, const tstring& face1,
                                         const tstring& face2, const tstring& face3, const tstring& face4,
                                         const tstring& face5) {
  auto skybox = std::make_shared<NSkybox>(name);
  skybox->_texture_cube = std::make_shared<TextureCube>();
  // On failure the half-built object is dropped, so a skybox returned from here has its faces
  // loaded.
  if (!skybox->_texture_cube->loadFromFilepaths(face0, face1, face2, face3, face4, face5)) return nullptr;
  return skybox;
}

void NSkybox::Render() {
  // Made at the first draw and kept for later ones.
  if (!_cube_buffer) _cube_buffer = std::make_shared<CCubeBuffer>();
  _cube_buffer->Render(*this, *_texture_cube);
}

}  // namespace qor
