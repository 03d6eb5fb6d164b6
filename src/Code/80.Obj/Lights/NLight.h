// NLight: a point light of the 3D scene ("light" command): only a position and a colour, read by the model
// buffer at every model draw while light_mode is on; draws nothing but a debug marker.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"

namespace qor {

struct sLight : NState_Abstract {
  sLight();
};

class NLight : public StateObj<sLight> {
 public:
  // The light slots of the lit model programs, and the most light objects a scene holds.
  static constexpr int g_max_lights = CModelBuffer::max_lights;

  explicit NLight(const tstring& name) : StateObj<sLight>(NType::light, name) {}
  static std::shared_ptr<NLight> Create(const tstring& name);
  // A light rebuilt from its save element; null (a failed check) when it cannot be.
  static std::shared_ptr<NLight> CreateFromData(pugi::xml_node obj_node);

  void Update() override { UpdateState(); }
  // A red marker while the wireframe display is on.
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;
};

}  // namespace qor
