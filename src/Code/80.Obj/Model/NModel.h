// NModel: a 3D model from "Models/" in the scene ("model" command). Holds the model file's shared buffer (one per
// path, from the buffer manager) and draws it with its own transform, colour, camera relationship and lights.
#pragma once

#include <memory>

#include "80.Obj/00/StateObj.h"

namespace qor {

class CModelBuffer;

struct sModel : NState_Abstract {
  sModel();
};

class NModel : public StateObj<sModel> {
 public:
  explicit NModel(const tstring& name);
  // The model of the finished project path ("/Models/..."), used as given; null, with "could not create model"
  // logged, when it cannot load.
  static std::shared_ptr<NModel> Create(const tstring& name, const tstring& path);
  // A model rebuilt from its save element; null (a failed check) when it cannot be.
  static std::shared_ptr<NModel> CreateFromData(pugi::xml_node obj_node);

  void Update() override { UpdateState(); }
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;
  const std::shared_ptr<CModelBuffer>& GetModelBuffer() const { return _model_buffer; }

 private:
  std::shared_ptr<CModelBuffer> _model_buffer;
};

}  // namespace qor
