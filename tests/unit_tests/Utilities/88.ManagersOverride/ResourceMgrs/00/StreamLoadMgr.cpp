// qortests::CStreamLoadMgr: "/test_data/" paths from memory (virtual files first, then the compiled-in group).
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"

#include "89.Misc/Helper.h"
#include "Utilities/TestData/TestDataGroup.h"

namespace qortests {

CStreamLoadMgr::CStreamLoadMgr() : ::CStreamLoadMgr(uint8_t{0}) {}

CStreamLoadMgr::~CStreamLoadMgr() { ClearVirtualFiles(); }

std::shared_ptr<NStream> CStreamLoadMgr::load_stream(const tstring& filepath, GetPath path_type) {
  const tstring& prefix = NConstants::test_data_absolute_directory;
  {
    // The lock covers only the two map lookups and is released before the engine's loader or the
    // compiled-in group is asked.
    const std::lock_guard lock(_virtual_mutex);
    // Looked up before any prefix test, so bytes registered under any folder are found, and they
    // win over a text file of the same path.
    if (const auto it = _virtual_binary_files.find(filepath); it != _virtual_binary_files.end())
      return std::make_shared<NStream>(filepath, it->second);
    if (filepath.starts_with(prefix))
      if (const auto it = _virtual_files.find(filepath); it != _virtual_files.end())
        return std::make_shared<NStream>(filepath, NHelper::ws2s(it->second));
  }
  // Past this line the path starts with the prefix, which is cut off for the group:
  // "/test_data/mirel_01.png" is looked up as "mirel_01.png".
  if (!filepath.starts_with(prefix)) return ::CStreamLoadMgr::load_stream(filepath, path_type);

  // A name the group does not hold fails like a missing file.
  const std::optional<std::string_view> bytes =
      corvane_check::TestDataGroup::Find(NHelper::ws2s(filepath.substr(prefix.size())));
  if (!bytes) return nullptr;
  return std::make_shared<NStream>(filepath, std::string(*bytes));
}

bool CStreamLoadMgr::AddVirtualFile(const tstring& filepath, const tstring& text) {
  if (!filepath.starts_with(NConstants::test_data_absolute_directory)) return false;
  const std::lock_guard lock(_virtual_mutex);
  // try_emplace leaves an existing entry untouched, and its second member is false then, which
  // becomes the result.
  return _virtual_files.try_emplace(filepath, text).second;
}

void CStreamLoadMgr::AddVirtualBinaryFile(const tstring& filepath, std::string bytes) {
  const std::lock_guard lock(_virtual_mutex);
  // No prefix is required here, unlike for text files, because load_stream searches this map for
  // every path.
  _virtual_binary_files[filepath] = std::move(bytes);
}

bool CStreamLoadMgr::ClearVirtualFiles() {
  const std::lock_guard lock(_virtual_mutex);
  _virtual_files.clear();
  _virtual_binary_files.clear();
  return true;
}

}  // namespace qortests
