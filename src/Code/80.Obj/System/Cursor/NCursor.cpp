// NCursor's drawing at the pointer, its image, and its rebuilding on load.
#include "80.Obj/System/Cursor/NCursor.h"

#include <glm/vec3.hpp>
#include <pugixml.hpp>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/00/ObjFromData.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "90.Utility/Log/Log.h"

namespace qor {

namespace {
// Shows a picture at the mouse position in place of the system pointer. loadTextureFromFile puts
// the picture into the sprite component and sizes the transform to it. Update_Render then moves
// the transform to the pointer and switches the system pointer, and Render draws the picture
// around that place. The last two ask the same component for its texture info, so what is hidden
// and what is drawn follow one source.
void SetSystemPointerVisible(bool visible) {
  // The destructor also comes through here, possibly when no core exists; then there is no
  // application to ask.
  if (CoreHelper::CoreExists()) CoreHelper::App().setCursorVisible(visible);
}
}  // namespace

sCursor::sCursor() {
  AddComponent<CNonDestroyable>();
  AddComponent<CRenderable>().SetCameraRelationship(CameraRelationship::on_camera);
  AddComponent<CSpriteAnimationCtrl>();
  AddComponent<CTransform>();
  AddComponent<CTweenCtrl>();
  AddComponent<CMask>();
}

NCursor::NCursor() : StateObj<sCursor>(NType::sysMouseCursor, L"vn_mousecursor") {}

// Without this, a cursor destroyed while its image is shown would leave the system pointer hidden.
NCursor::~NCursor() { SetSystemPointerVisible(true); }

std::shared_ptr<NCursor> NCursor::Create() {
  auto cursor = std::make_shared<NCursor>();
  cursor->_sprite_buffer = std::make_shared<CSpriteBuffer>();
  return cursor;
}

// The cursor stands at the pointer from the frame's update on, and the system pointer shows while it has no image.
void NCursor::Update_Render() {
  const sCursor& state = GetState();
  // Without an input manager the cursor goes to the zero position.
  const CoreMath::Vector2<float> pointer =
      CInputMgr::Exists() ? CInputMgr::GetInstance().GetMouseQorPosition() : CoreMath::Vector2<float>{};
  SetSystemPointerVisible(!state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional().has_value());
  ChangeStateInPlace().GetComponent<CTransform>().SetPositionXY(pointer);
}

// The image's centre at the cursor's place.
void NCursor::Render() {
  const sCursor& state = GetState();
  if (!state.GetComponent<CRenderable>().IsRenderable()) return;
  const std::optional<TextureInfo> texture =
      state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional();
  if (!texture) return;
  // Create already makes the buffer; this covers a cursor constructed directly.
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  // The shift is half the render size to the left and up: a 64 by 32 image is moved by (-32, -16),
  // which puts its middle on the transform's position.
  _sprite_buffer->RenderMoved(*this, {-static_cast<float>(texture->render_size.x) * 0.5f,
                                      -static_cast<float>(texture->render_size.y) * 0.5f, 0.0f});
}

bool NCursor::loadTextureFromFile(const tstring& name) {
  sCursor& state = ChangeState(NStateGetMethod::PUSH);
  CSpriteAnimationCtrl& image = state.GetComponent<CSpriteAnimationCtrl>();
  if (name == L"none") {
    image.SetTexture(nullptr, SubUV{0, 0, 1, 1});
    state.GetComponent<CTransform>().SetBounds({0, 0, 0});
    return true;
  }
  if (!image.loadTextureFromFile(name)) return false;
  const std::optional<TextureInfo> texture = image.GetCurrentTextureInfo_Optional();
  // The bounds are changed only when the component reports a texture; otherwise they keep their
  // former size.
  if (texture) {
    state.GetComponent<CTransform>().SetBoundsCentred(
        {static_cast<float>(texture->render_size.x), static_cast<float>(texture->render_size.y)});
  }
  return true;
}

std::shared_ptr<NCursor> NCursor::CreateFromData(pugi::xml_node obj_node) {
  // The saved name is ignored because the constructor gives the cursor its fixed name.
  return ObjFromData(obj_node, [](const tstring&) { return Create(); });
}

}  // namespace qor
