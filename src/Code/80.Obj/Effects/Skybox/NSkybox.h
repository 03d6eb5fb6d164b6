// NSkybox: the one sky box of the scene ("sky" command, always named "vn_skybox"): six face images on the inside
// of a cube that turns with the camera but never comes nearer.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"

namespace qor {

class CCubeBuffer;
class TextureCube;

struct sSkybox : NState_Abstract {
  sSkybox();
};

class NSkybox : public StateObj<sSkybox> {
 public:
  explicit NSkybox(const tstring& name);
  ~NSkybox() override;
  // The faces in script order (-Y, +Y, +Z, -Z, -X, +X below "Images/"); null when any cannot be loaded (logged).
  static std::shared_ptr<NSkybox> Create(const tstring& name, const tstring& face0, const tstring& face1,
                                         const tstring& face2, const tstring& face3, const tstring& face4,
                                         const tstring& face5);
  // A sky box rebuilt from its save element; null (a failed check) when it cannot be.
  static std::shared_ptr<NSkybox> CreateFromData(pugi::xml_node obj_node);

  void Update() override { UpdateState(); }
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;
  const std::shared_ptr<TextureCube>& GetTextureCube() const { return _texture_cube; }

 private:
  std::shared_ptr<TextureCube> _texture_cube;
  std::shared_ptr<CCubeBuffer> _cube_buffer;
};

}  // namespace qor
