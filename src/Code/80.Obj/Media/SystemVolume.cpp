// The system volume settings and the silencing modes as the audio objects read them.
#include "80.Obj/Media/SystemVolume.h"

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor::SystemVolume {

namespace {

// Reads settings from the system variables' values for the current line. The shared lookup gives
// null when those variables do not exist, the name is absent or its entry holds no value, and IsOn
// and Level turn that null into off and 0. The returned pointer leads into the table itself, so it
// is used at once and not kept. The two mode checks do not use the table.
const VNVar* Setting(const wchar_t* name) {
  if (!CoreHelper::SysVars_Exists()) return nullptr;
  const VNVarTable& vars = CoreHelper::SysVars().user_vars.getCurVal().el;
  const auto found = vars.find(name);
  return found == vars.end() || !found->second.value ? nullptr : &found->second;
}

}  // namespace

bool IsOn(const wchar_t* name) {
  const VNVar* var = Setting(name);
  if (var == nullptr) return false;
  return var->value->IsNumber() ? var->GetNumber() != 0 : var->GetBool();
}

float Level(const wchar_t* name) {
  const VNVar* var = Setting(name);
  // Passed on as stored, neither clamped nor divided: 75 gives 75.0, not 0.75.
  return var != nullptr && var->value->IsNumber() ? static_cast<float>(var->GetNumber()) : 0.0f;
}

bool ModeIsAudible() { return LineTrackHelper::IsGameplayMode(); }

bool SkippingTextOutsideReadingStates() {
  // Both tests come first, so the parser is only asked while text is skipped and its manager
  // exists.
  if (CoreHelper::GetTextReadMethod() != TextReadMethod::read_skip || !CParserMgr::Exists()) return false;
  const ParserState state = CParserMgr::GetInstance().CurParser().getParserState();
  return state != ParserState::PARSE_CONT && state != ParserState::PARSE_FIN && state != ParserState::PARSE_SCRIPT_FIN;
}

}  // namespace qor::SystemVolume
