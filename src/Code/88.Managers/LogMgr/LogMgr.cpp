// Temporary console-only logger; the worker-thread logger replaces it.
#include "88.Managers/LogMgr/LogMgr.h"

#include "89.Misc/Helper.h"

struct CLogMgr::Impl {};

CLogMgr::CLogMgr(CStreamLoadMgr&) {}
CLogMgr::CLogMgr() {}
CLogMgr::~CLogMgr() = default;
void CLogMgr::ReportError(const tstring&) {}
void CLogMgr::Init(const tstring&) {}
void CLogMgr::Log(const tstring& text, int level, bool) { LogToConsole(level, NHelper::ws2s(text)); }
void CLogMgr::Log(const std::string& text, int level, bool) { LogToConsole(level, text); }
void CLogMgr::SetActive(bool) {}
void CLogMgr::ClearRemainingLogs() {}
void CLogMgr::LogFailedCheck(const tstring& report) { Log(report, 0, true); }
void CLogMgr::Shutdown() {}

void LogToConsole(int level, const std::string& text) {
  if (level == 0) qor::Error() << text;
  else if (level == 1) qor::Warning() << text;
  else if (level == 2) qor::Debug() << text;
}
void LogOrConsole(int level, const tstring& text) { LogOrConsole(level, NHelper::ws2s(text)); }
void LogOrConsole(int level, const std::string& text) {
  if (CLogMgr::Exists()) CLogMgr::GetInstance().Log(text, level, false);
  else LogToConsole(level, text);
}
void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const std::string& info) {
  LogOrConsole(0, "FAILED CHECK: " + condition + " " + file + ":" + std::to_string(line) + " " + function + " " + info);
}
void ReportFailedCheck(const std::string& condition, const std::string& file, int line, const std::string& function,
                       const tstring& info) {
  ReportFailedCheck(condition, file, line, function, NHelper::ws2s(info));
}
std::string GetLogTimestamp() { return {}; }
std::string EscapeFormatBraces(std::string_view text) { return std::string(text); }
tstring EscapeFormatBraces(std::wstring_view text) { return tstring(text); }
