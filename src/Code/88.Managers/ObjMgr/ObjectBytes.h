// ObjectBytes: what an object of each kind takes while it exists (itself, its states, components and line-kept
// values, its draw buffers), counted in the objects' total from its building to its end; and the refusal of a new
// scene object once that total is full. Objects count themselves (NObj); the object manager asks before it adds one.
#pragma once

#include <cstdint>

#include "80.Obj/00/Obj.h"

namespace qor::ObjectBytes {

// The bytes an object of the kind is counted at.
uint64_t Of(NType type);
// Counts an object built (or, `built` false, ended) in the objects' total.
void Count(uint64_t bytes, bool built);
// Whether a new scene object may stay: false while the objects' total is full. The first refusal says so with one
// line naming the object; the next line comes only once the objects have fallen to three quarters of the total.
bool MayAdd(const tstring& name);

}  // namespace qor::ObjectBytes
