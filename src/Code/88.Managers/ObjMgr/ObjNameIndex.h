// ObjNameIndex: every live scene object filed under each name it has held, so that a look-up by name reaches the
// few objects that may answer it without walking the scene tree. Objects file themselves when built, copied and
// renamed and leave when destroyed; CObjHelper checks a candidate's name, run state and links up to the root
// before answering with it. Main thread for the look-ups; filing is guarded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Common.h"

namespace qor {

class NObj;

namespace ObjNameIndex {

// One object that held the name (held while the candidate is kept), and where it stood among its parent's
// children when last found there.
struct Candidate {
  std::shared_ptr<NObj> obj;
  uint32_t slot = 0;
};

// Files the object under the name (an empty name is not filed; filing twice keeps one entry).
void Add(NObj& obj, const tstring& name);
// Takes the object out under every name it was filed under.
void Remove(NObj& obj);
// The objects filed under the name that are held by a shared pointer, into `out` (cleared first); one whose last
// holder is letting go of it is left out.
void Candidates(const tstring& name, std::vector<Candidate>& out);
// Where the object was last found among its parent's children (0 when unknown), and remembering it.
uint32_t SlotOf(const NObj& obj);
void RememberSlot(const NObj& obj, uint32_t slot);
// The number of objects filed, for the checks.
size_t Size();

}  // namespace ObjNameIndex
}  // namespace qor
