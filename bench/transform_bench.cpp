// Benchmark: world matrices of 10,000 objects in a 3-deep tree per frame, in two parts.
// - The transform alone: each frame moves every top object (so every matrix below changes), clears the world
//   locks and reads every world matrix, as the transform's own frame hooks do.
// - The object passes: each frame moves the top objects, runs the three update passes over the tree (which
//   compute and lock every world matrix through the transforms' hooks) and reads every world matrix.
// Each part also runs with the tree left unchanged. Prints nanoseconds per object per frame. Run it from a
// Release build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "80.Obj/00/Root.h"
#include "80.Obj/Empty/Empty.h"
#include "81.Components/Transform/Transform.h"

namespace {

constexpr int kTop = 25, kMiddle = 20, kLeaves = 19;  // 25 + 500 + 9,500 = 10,025 objects
constexpr int kFrames = 200;

qor::CTransform& TransformOf(qor::NObj& obj) {
  return obj.ChangeAbstractState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
}

struct Tree {
  qor::NRoot root;
  std::vector<std::shared_ptr<qor::NEmpty>> top;
  std::vector<qor::CTransform*> all;  // depth first, parents before their children
};

void Build(Tree& tree) {
  for (int t = 0; t < kTop; ++t) {
    auto parent = qor::NEmpty::Create(L"top" + std::to_wstring(t));
    tree.root.ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(parent);
    tree.top.push_back(parent);
    tree.all.push_back(&TransformOf(*parent));
    for (int m = 0; m < kMiddle; ++m) {
      auto middle = qor::NEmpty::Create(L"m" + std::to_wstring(t) + L"_" + std::to_wstring(m));
      TransformOf(*middle).SetPosition({1, 2, 0});
      parent->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(middle);
      tree.all.push_back(&TransformOf(*middle));
      for (int l = 0; l < kLeaves; ++l) {
        auto leaf =
            qor::NEmpty::Create(L"l" + std::to_wstring(t) + L"_" + std::to_wstring(m) + L"_" + std::to_wstring(l));
        TransformOf(*leaf).SetRotation({0, 0, float(l)});
        middle->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>().AddChild(leaf);
        tree.all.push_back(&TransformOf(*leaf));
      }
    }
  }
}

void MoveTop(Tree& tree, int frame) {
  for (size_t i = 0; i < tree.top.size(); ++i) TransformOf(*tree.top[i]).SetPosition({float(frame), float(i), 0});
}

struct Result {
  double median_ns;  // per object and frame, the median round
  double best_ns;    // the fastest round (a loaded machine only ever adds time)
  double recomputations_per_object;
};

// Runs `frame` in kRounds rounds of kFrames / kRounds frames.
template <class Frame>
Result Time(const Tree& tree, Frame frame) {
  constexpr int kRounds = 10;
  const double per_round = double(kFrames / kRounds) * double(tree.all.size());
  const uint64_t before = qor::CTransform::WorldRecomputations();
  std::vector<double> rounds;
  float sink = 0;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames / kRounds; ++f) sink += frame(r * (kFrames / kRounds) + f);
    rounds.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                     per_round);
  }
  if (sink == 0.5f) std::puts("");
  std::sort(rounds.begin(), rounds.end());
  return {rounds[kRounds / 2], rounds.front(),
          double(qor::CTransform::WorldRecomputations() - before) / per_round / kRounds};
}

float ReadAll(const Tree& tree) {
  float sink = 0;
  for (qor::CTransform* transform : tree.all) sink += transform->GetTransformWorld()[3][0];
  return sink;
}

}  // namespace

int main() {
  Tree tree;
  Build(tree);

  auto transform_frame = [&](bool move) {
    return [&tree, move](int f) {
      if (move) MoveTop(tree, f);
      for (qor::CTransform* transform : tree.all) transform->ClearWorldLock();
      return ReadAll(tree);
    };
  };
  auto passes_frame = [&](bool move) {
    return [&tree, move](int f) {
      if (move) MoveTop(tree, f);
      tree.root.DoUpdate_First();
      tree.root.DoUpdate();
      tree.root.DoUpdate_Last();
      return ReadAll(tree);
    };
  };

  Time(tree, passes_frame(true));  // warm-up
  const Result transform_moving = Time(tree, transform_frame(true));
  const Result transform_still = Time(tree, transform_frame(false));
  const Result passes_moving = Time(tree, passes_frame(true));
  const Result passes_still = Time(tree, passes_frame(false));

  std::printf("objects: %zu, frames: %d; ns per object per frame: median round (fastest round)\n", tree.all.size(),
              kFrames);
  auto print = [](const char* what, const Result& result) {
    std::printf("%-40s %7.1f (%7.1f) ns, %.2f recomputations per object\n", what, result.median_ns, result.best_ns,
                result.recomputations_per_object);
  };
  print("transform, every matrix changes:", transform_moving);
  print("transform, nothing changes:", transform_still);
  print("passes + reads, every matrix changes:", passes_moving);
  print("passes + reads, nothing changes:", passes_still);
  return 0;
}
