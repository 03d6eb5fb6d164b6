// NFlowCG: the scrolling image (type flow_cg): its picture scrolls without end along one axis inside its own
// rectangle, wrapping around, at `move_units_per_second` texture pixels per second. Drawn through a program of
// its own. Made by the `flow_cg` command.
#pragma once

#include <cstdint>
#include <glm/fwd.hpp>
#include <memory>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CSpriteBuffer;
class NShader_FlowCGImpl;
class NShader_SpriteImpl;

struct sFlowCG : NState_Abstract {
  // The components of every flow state, in order after the node.
  sFlowCG();
  // 0: scrolls along the picture's width; any other value: along its height.
  int32_t direction = 0;
  // Texture pixels per second; the sign gives the sense of motion.
  float move_units_per_second = 0;
};

class NFlowCG : public StateObj<sFlowCG> {
 public:
  explicit NFlowCG(const tstring& name);
  ~NFlowCG() override;

  // A new flow showing the image or animation (quotes removed), its bounds centred on the picture's size; empty
  // when it cannot be loaded. The caller sets the speed and registers it.
  static std::shared_ptr<NFlowCG> Create(const tstring& name, const tstring& image);
  // The flow a saved `obj` element describes; empty (a failed check) when the element cannot be read.
  static std::shared_ptr<NFlowCG> CreateFromData(pugi::xml_node obj_node);

  // Advances the scroll time unless paused, kept below one image length of travel.
  void Update() override;
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;

  // Starts the scroll `offset` texture pixels along; refused (a failed check) while the speed is 0.
  void setOffset(int32_t offset);
  // The offset the program samples with, in texture coordinates.
  glm::vec2 GetUvOffset();
  float GetTimePassedMs() const { return _time_passed_ms; }

 private:
  // The distance travelled in whole texture pixels and the length of one image along the direction (0 without
  // a picture).
  int32_t Distance();
  int32_t Length();

  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
  std::shared_ptr<NShader_FlowCGImpl> _shader;
  // The draw's program list (this program alone), made with the program.
  std::vector<NShader_SpriteImpl*> _programs;
  float _time_passed_ms = 0;
};

}  // namespace qor
