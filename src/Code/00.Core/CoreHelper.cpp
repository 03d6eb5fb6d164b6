// CoreHelper: the run variables record and the line helpers that per-line values ask.
#include "00.Core/CoreHelper.h"

#include <atomic>

namespace qor {

namespace {
std::atomic<LineTrackHelper::MainParserLineSource>& MainParserLineSourceHolder() {
  static std::atomic<LineTrackHelper::MainParserLineSource> source{nullptr};
  return source;
}

std::atomic<TextReadMethod>& TextReadMethodHolder() {
  static std::atomic<TextReadMethod> method{TextReadMethod::normal};
  return method;
}
}  // namespace

CoreVariables& CoreHelper::CoreVars() {
  static CoreVariables vars;
  return vars;
}

TextReadMethod CoreHelper::GetTextReadMethod() { return TextReadMethodHolder().load(std::memory_order_relaxed); }

void CoreHelper::SetTextReadMethod(TextReadMethod method) {
  TextReadMethodHolder().store(method, std::memory_order_relaxed);
}

bool LineTrackHelper::IsGameplayMode() { return CoreHelper::CoreVars().gameplaymode; }

int32_t LineTrackHelper::GetGamemodeTriggerLine() { return CoreHelper::CoreVars().gamemode_triggerline; }

int32_t LineTrackHelper::GetMainParserLine() {
  const MainParserLineSource source = MainParserLineSourceHolder().load(std::memory_order_acquire);
  return source ? source() : 0;
}

void LineTrackHelper::SetMainParserLineSource(MainParserLineSource source) {
  MainParserLineSourceHolder().store(source, std::memory_order_release);
}

}  // namespace qor
