// NModel's components, factory and draw.
#include "80.Obj/Model/NModel.h"

#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"

namespace qor {

// Gives a model its state components, fetches its buffer by path and leaves the drawing to that
// buffer. A new model starts out playing.
sModel::sModel() {
  AddComponent<CRenderable>();
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CPlayable>(PlayState::playing);
  AddComponent<CTweenCtrl>();
  AddComponent<CShaderCtrl>();
  GetComponent<CTransform>().SetScaleMultiplier(100.0f);
}

NModel::NModel(const tstring& name) : StateObj<sModel>(NType::model, name) {}

// An empty path or an absent buffer manager leaves the buffer null, so both end in the same error
// as a failed load.
std::shared_ptr<NModel> NModel::Create(const tstring& name, const tstring& path) {
  auto model = std::make_shared<NModel>(name);
  if (!path.empty() && CBufferMgr::Exists()) model->_model_buffer = CBufferMgr::GetInstance().GetModelBuffer(path);
  if (!model->_model_buffer) {
    LogOrConsole(kLogError, "could not create model");
    return nullptr;
  }
  // One update runs before the caller gets the model, so its state has been through a pass
  // already.
  model->Update();
  return model;
}

void NModel::Render() {
  // A model made by the constructor alone has no buffer and draws nothing.
  if (_model_buffer) _model_buffer->Render(*this);
}

}  // namespace qor
