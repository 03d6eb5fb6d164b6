// CExternScriptMgr's runs: Lua source and the Lua files of "Scripts/". A failed run is logged and answered with
// a fresh state; every run ends with the memory report and a full collection.
#include "88.Managers/ExternScriptMgr/ExternScriptMgr.h"

#include <fmt/xchar.h>

#include "88.Managers/ExternScriptMgr/LuaState.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace qor {

bool CExternScriptMgr::Load(const tstring& source, const tstring& name) {
  // A script may run Lua again through the engine; should that inner run fail and replace the state, this run
  // goes on in the state it started in.
  const std::shared_ptr<LuaState> state = _state;
  const std::string code = NHelper::ws2s(source);
  const std::string chunk_name = name.empty() ? code : fmt::format("@{}", NHelper::ws2s(name));
  std::string error;
  std::optional<qor::SteadyTime> latest;
  // The frame's first run has the limit to itself and starts the frame's; the later ones end with it.
  if (!_frames_started) _printing = {};
  if (_frames_started) {
    if (_frame_deadline) {
      latest = _frame_deadline;
    } else {
      _frame_deadline = qor::SteadyNow() + _time_limit;
    }
  }
  const LuaState::RunResult result = state->Run(code, chunk_name, error, latest);
  if (const uint64_t refused = state->TakeRefusedByTotal(); refused > 0)
    DecodeBudget::LogRefusal(DecodeBudget::Kind::script_values, refused, "the values of the Lua state");

  if (result != LuaState::RunResult::ok) {
    if (result == LuaState::RunResult::too_long) {
      LogOrConsole(kLogError, fmt::format(L"(CExternScriptMgr::Load) '{}' ran too long and was stopped",
                                          name.empty() ? source : name));
    }
    LogOrConsole(kLogError, fmt::format(L"(CExternScriptMgr::Load) \nscript:\n'{}'\n is not valid.\n\nerror:\n{}\n\n"
                                        L"[WARNING: will restart lua VM]",
                                        name.empty() ? source : name, NHelper::s2ws(error)));
    Init();
  }
  LogOrConsole(kLogInfo, fmt::format(L"Lua memory used:{}", _state->MemoryUsed()));
  // Once frames are counted, the full collection is part of the frame's Lua time: a chain of runs on one line, each
  // followed by a collection of a large heap, would hold the frame past it.
  _state->CollectGarbage(_frame_deadline);
  return result == LuaState::RunResult::ok;
}

void CExternScriptMgr::StartFrame() {
  _frames_started = true;
  _frame_deadline.reset();
  _printing = {};
}

bool CExternScriptMgr::LoadFile(const tstring& name) {
  const tstring path = NHelper::GetFilepathFromValue(L"Scripts/", NHelper::RemoveQuotes(name));
  std::shared_ptr<NStream> stream;
  if (!path.empty() && CStreamLoadMgr::Exists()) {
    stream = CStreamLoadMgr::GetInstance().get_stream(path, StreamLifetime::temporary,
                                                      CStreamLoadMgr::GetPath::read_data_dir);
  }
  if (!stream) {
    // A refused path leaves nothing to show: the script is named as the line gave it.
    LogOrConsole(kLogError, fmt::format(L"[CExternScriptMgr::LoadFile] FAILED! dest-script: {}",
                                        path.empty() ? NHelper::RemoveQuotes(name) : path));
    return false;
  }
  return Load(NHelper::s2ws(stream->getData()), name);
}

}  // namespace qor
