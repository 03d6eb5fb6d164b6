// ReplacedVariables: the variable table of a game that a load replaced, kept (emptied of what it counted against
// the script-values total) so that the next load builds its variables in the table's nodes, strings and tokens
// instead of freeing them all now and making as many anew then. Owned by CGameStateMgr; main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qor {

class SysVars;
class VNVarTable;

class ReplacedVariables {
 public:
  // A table whose values took more than this is not kept: it is released at once.
  static constexpr uint64_t kMaxKeptBytes = uint64_t{16} << 20;

  ReplacedVariables();
  ~ReplacedVariables();
  ReplacedVariables(const ReplacedVariables&) = delete;
  ReplacedVariables& operator=(const ReplacedVariables&) = delete;

  // Releases the system variables a load replaced. Held nowhere else, their table of the newest line (the running
  // game's variables) is kept for the next load in place of the one kept before, its share of the script-values
  // total taken off first (VNVarTable::DischargeBeforeRelease), so the total reads at once as after a release; the
  // rest is released here.
  void Release(std::shared_ptr<SysVars> replaced);
  // The kept table the next load may take nodes from (SysVars::CreateFromData), null when none is kept.
  VNVarTable* Kept() { return _kept.get(); }
  // Asks the processor for the memory of the kept table's nodes, names and values all at once, as the load that
  // builds in them is about to reach them one after another, each a miss by then. Only a hint: nothing is read
  // there, and once given it is forgotten (the load changes the table).
  void Warm();

 private:
  // Destroys a kept table; in the checking mode (CRenderMgr::check_unchanged_frames) a destruction that changes
  // the script-values total (what the hand-over should have taken off) is reported through
  // CRenderMgr::ReportFrameCheck.
  static void Destroy(std::unique_ptr<VNVarTable> table);

  std::unique_ptr<VNVarTable> _kept;
  // Where the kept table's memory lay when it was kept.
  std::vector<const void*> _places;
};

}  // namespace qor
