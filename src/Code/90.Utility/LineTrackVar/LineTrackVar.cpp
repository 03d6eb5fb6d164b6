// The out-of-line pieces of qor::LineTrackVar: its log line when a history runs empty, and the line sources.
#include "90.Utility/LineTrackVar/LineTrackVar.h"

#include <atomic>

#include "90.Utility/Log/Log.h"

namespace qor::LineTrackDetail {

void LogHistoryEmptied() { LogOrConsole(kLogInfo, std::string("linetrackvar empty\n")); }

}  // namespace qor::LineTrackDetail

namespace qor::LineTrackHelper {

namespace {
std::atomic<bool (*)()> g_is_gameplay_mode{nullptr};
std::atomic<int32_t (*)()> g_gamemode_trigger_line{nullptr};
std::atomic<MainParserLineSource> g_main_parser_line{nullptr};
}  // namespace

bool IsGameplayMode() {
  const auto source = g_is_gameplay_mode.load(std::memory_order_acquire);
  return source && source();
}

int32_t GetGamemodeTriggerLine() {
  const auto source = g_gamemode_trigger_line.load(std::memory_order_acquire);
  return source ? source() : 0;
}

int32_t GetMainParserLine() {
  const MainParserLineSource source = g_main_parser_line.load(std::memory_order_acquire);
  return source ? source() : 0;
}

void SetCoreLineSource(CoreLineSource source) {
  g_is_gameplay_mode.store(source.is_gameplay_mode, std::memory_order_release);
  g_gamemode_trigger_line.store(source.gamemode_trigger_line, std::memory_order_release);
}

void SetMainParserLineSource(MainParserLineSource source) {
  g_main_parser_line.store(source, std::memory_order_release);
}

}  // namespace qor::LineTrackHelper
