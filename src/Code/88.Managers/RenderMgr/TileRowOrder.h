// CTileRowOrder: the warning about tile walkers drawn out of their rows. A walker further down the walk area is
// to be drawn after one further up; one drawn before a walker of a lower row is reported once, when the pair falls
// out of order, not again while it stays so. Owned by the render manager, run by its frame update on the objects the
// frame will draw; main thread.
#pragma once

#include <cstddef>
#include <vector>

namespace qor {

class NObj;
struct RenderOrderLess;

class CTileRowOrder {
 public:
  // Takes the tile walkers of the frame's objects (in tree order); false when there is nothing to check (no walker,
  // and no pair out of order before).
  bool CollectWalkers(const std::vector<NObj*>& objs);
  // Orders the walkers as the entity pass draws them and logs every pair newly out of order.
  void Check(const RenderOrderLess& order);

 private:
  // A walker drawn after one of a higher row. The objects are read only by the check that found the pair; the
  // pairs kept from an earlier check are only compared.
  struct OutOfOrder {
    NObj* violator = nullptr;
    NObj* previous = nullptr;
    int previous_row = 0;
    int row = 0;
    bool operator==(const OutOfOrder&) const = default;
  };

  // The walkers with their place in the tree, the tie-break of equal keys.
  struct Walker {
    NObj* obj = nullptr;
    size_t place = 0;
  };

  std::vector<Walker> _walkers;
  // The pairs out of order at the last check, and the ones found now.
  std::vector<OutOfOrder> _reported;
  std::vector<OutOfOrder> _found;
};

}  // namespace qor
