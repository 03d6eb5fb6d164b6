// qortests::CStreamLoadMgr: the check program's stream manager. Paths under "/test_data/" come from
// files that scenarios add in memory or from the compiled-in group "test_data"; every other path loads
// as in the engine. Built without fetch workers; installed by the runner for the whole run.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "Common.h"

namespace qortests {

class CStreamLoadMgr : public ::CStreamLoadMgr {
 public:
  CStreamLoadMgr();
  ~CStreamLoadMgr() override;

  std::shared_ptr<NStream> load_stream(const tstring& filepath, GetPath path_type) override;

  // Registers an in-memory file under "/test_data/"; false for any other path or a path already held
  // (the first text stays).
  bool AddVirtualFile(const tstring& filepath, const tstring& text);
  // Registers in-memory bytes under a project path of any folder ("/Images/a.png"), served before the
  // engine's loaders look; the bytes replace an earlier file of that path.
  void AddVirtualBinaryFile(const tstring& filepath, std::string bytes);
  // Drops both kinds of in-memory files.
  bool ClearVirtualFiles();

  // The in-memory files are read by the engine's background writers too (a global save merging into its file)
  // while a check adds the next ones: every look and change holds this.
  std::mutex _virtual_mutex;
  std::unordered_map<tstring, tstring> _virtual_files;
  std::unordered_map<tstring, std::string> _virtual_binary_files;
};

}  // namespace qortests
