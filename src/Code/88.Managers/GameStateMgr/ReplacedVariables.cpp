// The replaced game's variable table kept for the next load, and the check of its release in the checking mode.
#include "88.Managers/GameStateMgr/ReplacedVariables.h"

#include <fmt/format.h>

#include <utility>

#include "00.Core/VNState/SysVars.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VNVar.h"

namespace qor {

ReplacedVariables::ReplacedVariables() = default;

ReplacedVariables::~ReplacedVariables() { Destroy(std::move(_kept)); }

void ReplacedVariables::Release(std::shared_ptr<SysVars> replaced) {
  if (!replaced || replaced.use_count() != 1) return;
  // Changed where it is kept: moving the table out records nothing and drops no entry.
  auto table = std::make_unique<VNVarTable>(std::move(replaced->user_vars.ChangeNewestInPlace().el));
  replaced.reset();
  const uint64_t bytes = table->DischargeBeforeRelease();
  // What the load before left of the table it kept goes now.
  Destroy(std::exchange(_kept, nullptr));
  if (bytes <= kMaxKeptBytes) {
    _kept = std::move(table);
  } else {
    Destroy(std::move(table));
  }
}

void ReplacedVariables::Destroy(std::unique_ptr<VNVarTable> table) {
  if (!table) return;
  constexpr DecodeBudget::Kind kScriptValues = DecodeBudget::Kind::script_values;
  const size_t variables = table->size();
  const uint64_t before = DecodeBudget::InUse(kScriptValues);
  table.reset();
  if (!CRenderMgr::check_unchanged_frames) return;
  const int64_t changed = static_cast<int64_t>(DecodeBudget::InUse(kScriptValues)) - static_cast<int64_t>(before);
  if (changed == 0) return;
  CRenderMgr::ReportFrameCheck(
      fmt::format("variable release check: the {} variables left of a table a load replaced changed the "
                  "script-values total by {} bytes when destroyed after their share was taken off",
                  variables, changed));
}

}  // namespace qor
