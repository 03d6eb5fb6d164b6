// NFlowCG's state components, factory, scrolling and draw (cut by its mask).
#include "80.Obj/Effects/FlowCG/NFlowCG.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <optional>

#include "80.Obj/Sprite/PictureState.h"
#include "81.Components/Buffers/SpriteBuffer/SpriteBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/Shaders/FlowCG/Shader_FlowCGImpl.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"

namespace qor {

sFlowCG::sFlowCG() {
  AddPictureComponents(*this);
  AddComponent<CMask>();
}

NFlowCG::NFlowCG(const tstring& name) : StateObj<sFlowCG>(NType::flow_cg, name) {}

NFlowCG::~NFlowCG() = default;

std::shared_ptr<NFlowCG> NFlowCG::Create(const tstring& name, const tstring& image) {
  auto flow = std::make_shared<NFlowCG>(name);
  sFlowCG& state = flow->ChangeStateInPlace();
  CSpriteAnimationCtrl& animation = state.GetComponent<CSpriteAnimationCtrl>();
  if (!animation.loadTextureFromFile(NHelper::RemoveQuotes(image))) return nullptr;
  const CoreMath::Vector2<int> size = animation.GetCurrentTextureInfo().render_size;
  state.GetComponent<CTransform>().SetBoundsCentred({static_cast<float>(size.x), static_cast<float>(size.y)});
  flow->Update();
  return flow;
}

int32_t NFlowCG::Distance() {
  const float distance = _time_passed_ms / 1000.0f * GetState().move_units_per_second;
  // Beyond the int range the time is damaged; no travel rather than an undefined conversion.
  if (!std::isfinite(distance) || std::fabs(distance) >= 2147483520.0f) return 0;
  return static_cast<int32_t>(distance);
}

int32_t NFlowCG::Length() {
  const std::optional<TextureInfo> info =
      GetState().GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional();
  if (!info || !info->texture) return 0;
  const glm::ivec2 size = info->texture->getSize();
  return GetState().direction == 0 ? size.x : size.y;
}

void NFlowCG::Update() {
  UpdateState();
  const sFlowCG& state = GetState();
  if (state.GetComponent<CPlayable>().GetPlayState() == PlayState::paused) return;
  _time_passed_ms =
      static_cast<float>(static_cast<double>(_time_passed_ms) + CTimeMgr::GetInstance().GetDeltaUpdateMs());
  const int32_t a = Distance();
  const int32_t length = Length();
  // Without a picture there is nothing to wrap around.
  if (length <= 0 || state.move_units_per_second == 0) return;
  // The remainder keeps its sign, so the time keeps the sign of the travel and the picture does not jump when
  // a flow running backwards wraps.
  if (std::abs(a) >= length) _time_passed_ms = static_cast<float>(a % length) / state.move_units_per_second * 1000.0f;
}

glm::vec2 NFlowCG::GetUvOffset() {
  const int32_t length = Length();
  if (length <= 0) return glm::vec2(0.0f);
  const int32_t a = Distance();
  if (GetState().direction == 0) {
    int32_t r = -(a % length);
    if (r < 0) r += length;
    return {static_cast<float>(r) / static_cast<float>(length), 0.0f};
  }
  int32_t r = a % length;
  if (r < 0) r += length;
  return {0.0f, static_cast<float>(r) / static_cast<float>(length)};
}

void NFlowCG::Render() {
  if (!_sprite_buffer) _sprite_buffer = std::make_shared<CSpriteBuffer>();
  if (!_shader) {
    _shader = std::make_shared<NShader_FlowCGImpl>();
    _programs = {_shader.get()};
  }
  _shader->setUvOffset(GetUvOffset());
  const sFlowCG& state = GetState();
  // The picture is uploaded before the mask's unit is bound: an upload binds on the active unit. The mask cuts the
  // rectangle the object covers, whatever has scrolled into it.
  const std::optional<TextureInfo> info = state.GetComponent<CSpriteAnimationCtrl>().GetCurrentTextureInfo_Optional();
  if (info && info->texture) info->texture->getTextureToRenderWhenUploaded();
  const glm::vec2 size = info ? glm::vec2(static_cast<float>(std::max(info->render_size.x, 1)),
                                          static_cast<float>(std::max(info->render_size.y, 1)))
                              : glm::vec2(1.0f);
  _shader->set_mask_variables(
      state.GetComponent<CMask>(), size,
      CSpriteBuffer::WorldViewProjection(state.GetComponent<CTransform>(),
                                         state.GetComponent<CRenderable>().GetCameraRelationship()));
  _sprite_buffer->RenderWithShaders(*this, _programs);
}

void NFlowCG::setOffset(int32_t offset) {
  const sFlowCG& data = GetState();
  if (data.move_units_per_second == 0) {
    TECORE_REPORT_FAILED("data.move_units_per_second != 0");
    return;
  }
  const int32_t length = Length();
  const int32_t position = length > 0 ? offset % length : offset;
  _time_passed_ms = static_cast<float>(position) / data.move_units_per_second * 1000.0f;
}

}  // namespace qor
