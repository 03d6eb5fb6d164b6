// Model files read ahead on the loading thread and handed to the model buffer that loads their file.
#include "81.Components/Buffers/ModelBuffer/PreparedModels.h"

#include "81.Components/Buffers/ModelBuffer/ModelFileContent.h"
#include "81.Components/Buffers/PreparedByStream_impl.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"

namespace qor {

template class PreparedByStream<ModelFileContent>;

void PreparedModels::Prepare(const tstring& path) {
  if (!CStreamLoadMgr::Exists()) return;
  std::shared_ptr<NStream> stream = CStreamLoadMgr::GetInstance().find_cached_stream(path);
  if (!stream || !stream->getFilepathFromQorRoot().ends_with(".glb")) return;
  if (Holds(stream)) return;
  // The expensive part, outside the lock: parsing the description and decoding the pictures.
  std::unique_ptr<ModelFileContent> content = ReadModelFile(*stream);
  Keep(std::move(stream), std::move(content));
}

}  // namespace qor
