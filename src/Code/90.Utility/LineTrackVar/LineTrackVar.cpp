// The out-of-line pieces of qor::LineTrackVar: its log line when a history runs empty, and the line sources.
#include "90.Utility/LineTrackVar/LineTrackVar.h"

#include <atomic>

#include "90.Utility/Log/Log.h"

namespace qor::LineTrackDetail {

void LogHistoryEmptied() { LogOrConsole(kLogInfo, std::string("linetrackvar empty\n")); }

}  // namespace qor::LineTrackDetail

namespace qor::LineTrackHelper {

namespace {
std::atomic<MainParserLineSource> g_main_parser_line{nullptr};
}  // namespace

int32_t GetMainParserLine() {
  const MainParserLineSource source = g_main_parser_line.load(std::memory_order_acquire);
  return source ? source() : 0;
}

void SetCoreLineSource(CoreLineSource source) {
  Detail::gameplay_mode.store(source.gameplay_mode, std::memory_order_release);
  Detail::gamemode_trigger_line.store(source.gamemode_trigger_line, std::memory_order_release);
}

void SetMainParserLineSource(MainParserLineSource source) {
  g_main_parser_line.store(source, std::memory_order_release);
}

}  // namespace qor::LineTrackHelper
