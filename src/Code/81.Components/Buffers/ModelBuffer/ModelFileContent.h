// ModelFileContent: what reading a binary glTF file gives before any GL work: the parsed description with its
// pictures decoded, and the reader's words. Made by ReadModelFile on any thread; built into GL by CModelBuffer.
#pragma once

#include <memory>
#include <string>

#include "81.Components/Buffers/ModelBuffer/GltfFile.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

class NStream;

namespace qor {

struct ModelFileContent {
  tinygltf::Model model;
  std::string error;
  std::string warning;
  GltfFile::Outcome outcome = GltfFile::Outcome::unreadable;
  // Its data buffers and decoded pictures, in the media total while the content lives.
  DecodeBudget::Charge charge{DecodeBudget::Kind::media_total};
};

// Parses the stream as a binary glTF file and decodes its pictures within the model's picture limits (refusals are
// logged). Any thread.
std::unique_ptr<ModelFileContent> ReadModelFile(const NStream& stream);

}  // namespace qor
