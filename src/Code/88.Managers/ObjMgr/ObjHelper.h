// CObjHelper: finding scene objects of the current game state by name, type, pattern or condition, the rules
// for object names, new unused names, the wait for named objects' tweens, and the object type labels
// (ntype2str). Used by the object manager, the commands, the built-in object functions, the parser and saves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Common.h"

namespace qor {

class NObj;
enum class NType : uint8_t;

// A look-up's search range.
using NTypeSet = std::unordered_set<NType>;
using ObjNameSet = std::unordered_set<tstring>;
using ObjList = std::vector<std::shared_ptr<NObj>>;

// The answer of CObjHelper::searchObjWithName.
struct ObjSearchResult {
  // The object that holds the name; empty when none does.
  std::shared_ptr<NObj> foundEntity;
  // False when the name or the range is empty, or the name is held by an object of a type outside the range.
  bool is_valid_search = false;
};

// The type's label ("cg", "sysCamera" ...), used by logs and saves; "undefined" (and a failed check) for a
// value outside the table.
tstring ntype2str(NType type);

namespace CObjHelper {
// The object of that name (quotes removed) valid now: the camera, then the running objects of the scene tree,
// depth first in child order, a non-running object hiding its subtree. A user variable's name answers the
// shared variable placeholder (NType variable, empty name). Empty when nothing holds the name.
std::shared_ptr<NObj> getObjWithName(const tstring& name);
// The first object of that type, searched as getObjWithName searches.
std::shared_ptr<NObj> getObjWithNType(NType type);
// Whether the name (a token: quotes and {{ }} handled) is free, or held by an object of a type in the range.
// With `log`, a holder of another type is reported.
ObjSearchResult searchObjWithName(const tstring& name_token, const NTypeSet& range, bool log);

// The camera, the mouse cursor (whatever their run state), then the running objects of the scene tree in
// pre-order, each when the condition holds.
ObjList getObjsWithCondition(const std::function<bool(NObj&)>& condition);
// Running objects of the type, backlog entries left out.
ObjList getObjsWithNType(NType type);
// Running objects whose type is in the range (NType::all takes every type), backlog entries left out.
ObjList getObjsWithNTypes(const NTypeSet& range);
// The objects getObjsWithNTypes finds that `keep` accepts, in its order, into `found` (emptied first; its storage is
// kept for the next call). `keep` is asked as the walk meets each object, after the other tests.
void collectObjsWithNTypes(const NTypeSet& range, const std::function<bool(NObj&)>& keep, ObjList& found);
// Objects whose whole name matches the pattern (a token: quotes and {{ }} handled). A pattern that is not a
// valid expression answers nothing (logged with `log`).
ObjList getObjsWithNameRegex(const tstring& pattern_token, bool log);
// getObjsWithNameRegex without logging, kept to the types of the range.
ObjList getObjsWithNameRegexAndNTypes(const tstring& pattern_token, const NTypeSet& range);

// Whether the text may name an object: not empty, no type keyword, no leading digit, not "true"/"false",
// neither "." nor "/", and no user variable's name (that one is warned about).
bool isValidObjNameFormat(const tstring& name);
// The prefix (a token) followed by the smallest number that no running object's name uses; empty when none is
// left.
tstring getRandomObjName(const tstring& prefix_token);
// False while an object of the scene tree with one of the names still has a tween or timed command that ends
// by itself. Not-running objects hide their children.
bool areObjTweensFinished(const ObjNameSet& names);
// Keeps `cached` on the object of that name: true when it holds one afterwards, false (and empty) otherwise.
bool RefreshObjRefByName(std::shared_ptr<NObj>& cached, const tstring& name);
}  // namespace CObjHelper

}  // namespace qor
