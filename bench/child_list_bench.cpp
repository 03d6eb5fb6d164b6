// Benchmark of long child lists: 10,000 objects added one by one under one parent, a child added to that list and
// taken off again (as a text box does with its waiting icon each frame), and a removal that takes nothing. Prints
// the median and the fastest of several rounds. Run it from a Release build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/00/Root.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Node.h"

namespace {

constexpr int kChildren = 10000;
constexpr int kRounds = 7;
using Clock = std::chrono::steady_clock;

qor::CNode& NodeOf(qor::NObj& obj) {
  return obj.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>();
}

struct Result {
  double median = 0;
  double best = 0;
};

// `round` timed kRounds times, each divided by `per`, in microseconds.
template <class Round>
Result Time(Round round, double per) {
  std::vector<double> times;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = Clock::now();
    round();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count() / per);
  }
  std::sort(times.begin(), times.end());
  return {times[kRounds / 2], times.front()};
}

}  // namespace

int main() {
  // Each round fills a parent of its own with children of their own (made before the clock runs).
  std::vector<std::vector<std::shared_ptr<qor::NEmpty>>> sets(kRounds);
  for (int r = 0; r < kRounds; ++r)
    for (int i = 0; i < kChildren; ++i)
      sets[r].push_back(qor::NEmpty::Create(L"c" + std::to_wstring(r) + L"_" + std::to_wstring(i)));
  const std::shared_ptr<qor::NEmpty> icon = qor::NEmpty::Create(L"icon");

  std::vector<std::unique_ptr<qor::NRoot>> roots;
  const Result fill = Time(
      [&] {
        roots.push_back(std::make_unique<qor::NRoot>());
        qor::CNode& node = NodeOf(*roots.back());
        for (const auto& child : sets[roots.size() - 1]) node.AddChild(child);
      },
      1000.0);
  qor::NRoot* root = roots.back().get();
  constexpr int kFrames = 10000;
  const Result icon_frames = Time(
      [&] {
        for (int f = 0; f < kFrames; ++f) {
          NodeOf(*root).AddChild(icon);
          NodeOf(*root).PopLastChild();
        }
      },
      kFrames);
  int asked = 0;
  const Result remove_nothing = Time(
      [&] {
        for (int f = 0; f < 100; ++f)
          NodeOf(*root).RemoveChildrenIf([&](const auto&) {
            ++asked;
            return false;
          });
      },
      100);

  std::printf("%d children under one parent; median round (fastest round)\n", kChildren);
  std::printf("adding them one by one:            %10.3f (%10.3f) ms\n", fill.median, fill.best);
  std::printf("adding one more and taking it off: %10.3f (%10.3f) us\n", icon_frames.median, icon_frames.best);
  std::printf("a removal that takes nothing:      %10.3f (%10.3f) us\n", remove_nothing.median, remove_nothing.best);
  return NodeOf(*root).GetChildren().size() == kChildren && asked > 0 ? 0 : 1;
}
