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
  _places.clear();
  if (bytes > kMaxKeptBytes) {
    Destroy(std::move(table));
    return;
  }
  _kept = std::move(table);
  // Just walked, the entries are at hand: each one's node (its two ends), name and value.
  _places.reserve(_kept->size() * 5);
  for (const auto& [name, var] : *_kept) {
    _places.push_back(&name);
    _places.push_back(&var.value);
    _places.push_back(name.data());
    if (var.value) {
      _places.push_back(var.value.get());
      _places.push_back(var.value->literal.data());
    }
  }
}

void ReplacedVariables::Warm() {
  for (const void* place : _places) __builtin_prefetch(place);
  _places.clear();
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
