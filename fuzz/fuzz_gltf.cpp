// Fuzzes glTF models: the input is a binary (".glb") or text glTF file, read as a model and as a walk area reads it:
// the nesting check, the reader with its confined file access and the engine's picture decoder, every accessor's
// bound-checked view and elements, every node's matrix, and the walk area's walk over the default scene.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "81.Components/Buffers/ModelBuffer/GltfFile.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "FuzzHarness.h"

namespace {

constexpr const wchar_t* kModelPath = L"/Models/fuzz.glb";
// Elements read per accessor: enough to reach every bound, few enough to keep an input fast.
constexpr size_t kElementsRead = 4096;

// The stream manager over the scratch folder, with the model of the current input in memory.
class MemoryModelStreams : public CStreamLoadMgr {
 public:
  MemoryModelStreams() : CStreamLoadMgr(0) {}
  std::string model;

  std::shared_ptr<NStream> load_stream(const tstring& filepath, GetPath path_type) override {
    if (filepath == kModelPath) return std::make_shared<NStream>(filepath, model);
    return CStreamLoadMgr::load_stream(filepath, path_type);
  }
};

MemoryModelStreams& Streams() {
  static MemoryModelStreams* streams = [] {
    corvane_fuzz::InstallBaseManagers();
    CStreamLoadMgr::DestroyInstance();
    const corvane_fuzz::TimerSignalBlocked threads_started_here;
    auto owned = std::make_unique<MemoryModelStreams>();
    MemoryModelStreams* held = owned.get();
    const tstring folder = NHelper::s2ws(corvane_fuzz::ScratchDirectory());
    CStreamLoadMgr::SetInstance(std::move(owned)).Init(folder, folder);
    // A buffer and a picture beside the model, for files that name them.
    corvane_fuzz::WriteScratchFile("Data/Models/data.bin", std::string(64, '\x01'));
    return held;
  }();
  return *streams;
}

// Pictures decoded as the model buffer decodes them: through the engine's decoder and its budgets.
bool DecodePicture(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                   int size, void*) {
  image->image.clear();
  if (bytes == nullptr || size <= 0) return true;
  qor::Texture decoder;
  decoder.loadFromStream(std::make_shared<NStream>(
      L"/Models/embedded image", std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size))));
  return true;
}

void ReadEverything(const tinygltf::Model& model) {
  volatile float sink = 0;
  for (size_t a = 0; a < model.accessors.size(); ++a) {
    const auto view = qor::GltfFile::ViewOf(model, static_cast<int>(a));
    if (!view) continue;
    const size_t count = std::min(view->count, kElementsRead);
    for (size_t i = 0; i < count; ++i)
      for (int c = 0; c < view->components; ++c) sink = sink + qor::GltfFile::AccessorFloat(*view, i, c);
  }
  for (const tinygltf::Node& node : model.nodes) sink = sink + qor::GltfFile::NodeTransformation(node)[3][0];
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A smaller picture budget than the player's keeps each input fast; the check against it is the same.
  qor::DecodeBudget::SetBytes(qor::DecodeBudget::Kind::image, 16 << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryModelStreams& streams = Streams();
  streams.model = std::string(corvane_fuzz::ToBytes(data, size));
  const NStream stream(kModelPath, streams.model);
  tinygltf::Model model;
  std::string error;
  std::string warning;
  if (qor::GltfFile::Parse(stream, qor::GltfFile::LooksBinary(streams.model), model, error, warning, &DecodePicture))
    ReadEverything(model);
  qor::CPathfinderMgr::FetchModelPositions(kModelPath);
  return 0;
}
