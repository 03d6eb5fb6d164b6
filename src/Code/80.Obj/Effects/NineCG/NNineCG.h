// NNineCG: the nine-patch image (type nine_cg): drawn at a start size larger than its picture, its four corners
// keep their pixel size, its edges stretch along one axis and its centre both ways; its own program does the
// stretching and applies the object's alpha mask. Made by the `ninecg` command.
#pragma once

#include <memory>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CSpriteBuffer;
class NShader_NineCGImpl;
class NShader_SpriteImpl;

struct sNineCG : NState_Abstract {
  // The components of every nine-patch state, in order after the node.
  sNineCG();
  // The drawn size (width, height) in pixels.
  CoreMath::Vector2<int> start_size{0, 0};
  // From the picture's left edge: where the left border ends, where the right border begins.
  CoreMath::Vector2<int> x_cuts{0, 0};
  // From the picture's top edge: where the top border ends, where the bottom border begins.
  CoreMath::Vector2<int> y_cuts{0, 0};
};

class NNineCG : public StateObj<sNineCG> {
 public:
  explicit NNineCG(const tstring& name);
  ~NNineCG() override;

  // A new nine-patch of the image (quotes removed) drawn at `start_size`; empty, logged, when a cut is not above
  // 0 or a pair does not increase ("invalid input"), the image cannot be loaded, or the start size is smaller
  // than the picture. The caller places and registers it.
  static std::shared_ptr<NNineCG> Create(const tstring& name, const tstring& image,
                                         const CoreMath::Vector2<int>& x_cuts, const CoreMath::Vector2<int>& y_cuts,
                                         const CoreMath::Vector2<int>& start_size);
  // The nine-patch a saved `obj` element describes, its program rebuilt from the saved size and cuts; empty
  // (logged) when the element cannot be read or its values are refused as by Create.
  static std::shared_ptr<NNineCG> CreateFromData(pugi::xml_node obj_node);

  void Update() override { UpdateState(); }
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;

 private:
  // Checks the cuts and the start size against the shown picture, sets the render size and bounds, stores the
  // values in the current state and builds the program with its cut uniforms.
  bool Setup(const CoreMath::Vector2<int>& x_cuts, const CoreMath::Vector2<int>& y_cuts,
             const CoreMath::Vector2<int>& start_size);
  static bool CutsAreValid(const CoreMath::Vector2<int>& x_cuts, const CoreMath::Vector2<int>& y_cuts);

  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
  std::shared_ptr<NShader_NineCGImpl> _shader;
  // The draw's program list (this program alone), made with the program.
  std::vector<NShader_SpriteImpl*> _programs;
};

}  // namespace qor
