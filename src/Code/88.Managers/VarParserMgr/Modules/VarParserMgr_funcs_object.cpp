// The object query functions: where an object is and how it is turned, the deltas and speeds of its move
// tweens, its tile, points and directions in its own frame, image sizes, what a text shows and how large it is,
// how far a sound has played, whether an animation runs, state loops, and free or taken names. None of them
// changes the scene. Registered by CVarParserMgr::RegisterFuncs_Object.
#include <fmt/xchar.h>

#include "80.Obj/00/Obj.h"
#include "80.Obj/System/StateLoop/NStateLoop.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Node.h"
#include "81.Components/SoundPlayer/SoundPlayer.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/TileConfiguration/TileConfiguration.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/AudioMgr/Sound.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/VarParserMgr/VarParserMgr_funcs.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "90.Utility/Log/Log.h"

namespace qor {

namespace {

using namespace funcs;
using Calc::TokenType;

// One message for two cases, because StateWith returns null both for a missing object and for a
// missing component and its callers cannot tell them apart.
constexpr const wchar_t* kNoProperty = L"object does not exist, or does not have needed property";

TokenPtr NoProperty(Calc::VarParser& varparser) { return Failed(varparser, kNoProperty); }

// Builds a new list token of three FLOAT tokens in the order x, y, z, the shape in which the point
// and vector functions answer.
TokenPtr FloatList(const CoreMath::Vector3& v) {
  auto list = std::make_shared<Calc::ListToken>();
  list->_content.push_back(Float(v.x));
  list->_content.push_back(Float(v.y));
  list->_content.push_back(Float(v.z));
  return list;
}

// A name first, then `numbers` numbers.
bool NameThenNumbers(const Args& args, size_t numbers) {
  // With `numbers` 0 this accepts a single name; with 3 it needs four arguments. Callers run it
  // before they read args[0], which StateWith and TextboxOf do without a check of their own.
  if (args.size() != numbers + 1 || !Is(args[0], TokenType::STRING)) return false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!IsNumber(args[i])) return false;
  }
  return true;
}

// Reads three arguments from index `first` without testing their count or type, so NameThenNumbers
// must have passed with enough numbers. The doubles are narrowed to float here.
CoreMath::Vector3 VectorAt(const Args& args, size_t first) {
  return {static_cast<float>(args[first]->number), static_cast<float>(args[first + 1]->number),
          static_cast<float>(args[first + 2]->number)};
}

// The named object's current state when the object exists and its state holds the component.
template <typename T>
const NState_Abstract* StateWith(const Args& args) {
  // This shared pointer ends with the function, and the state is returned as a borrowed raw
  // pointer. Callers read from it at once within the same call and must not keep it, since it does
  // not keep the object alive.
  std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(TextOf(*args[0]));
  if (!obj) return nullptr;
  const NState_Abstract& state = obj->GetAbstractState();
  return state.template HasComponent<T>() ? &state : nullptr;
}

// ---- positions and rotations ----

using PointReader = CoreMath::Vector3 (*)(const NState_Abstract&);

// The reader is fixed at compile time, so one body serves both the xyr and the xyz list. The
// transform is required before the reader sees the state.
template <PointReader read_point>
TokenPtr PointList(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTransform>(args);
  if (!state) return NoProperty(varparser);
  return FloatList(read_point(*state));
}

// Axis 2 means the third component of whatever the reader returns: with the xyr reader it is
// registered as qoPositionCenterR, with the xyz reader as qoPositionCenterZ.
template <PointReader read_point, int axis>
TokenPtr PointValue(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTransform>(args);
  if (!state) return NoProperty(varparser);
  const CoreMath::Vector3 point = read_point(*state);
  return Float(axis == 0 ? point.x : axis == 1 ? point.y : point.z);
}

// Takes the angle straight from the transform component instead of going through a point reader;
// axis 0, 1 and 2 select x, y and z.
template <int axis>
TokenPtr Rotation(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTransform>(args);
  if (!state) return NoProperty(varparser);
  const CoreMath::Vector3& rotation = state->GetComponent<CTransform>().GetRotation();
  return Float(axis == 0 ? rotation.x : axis == 1 ? rotation.y : rotation.z);
}

TokenPtr process_qoObjTransformPoint(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 3)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTransform>(args);
  if (!state) return NoProperty(varparser);
  // The name is argument 0, so the point's coordinates are arguments 1 to 3.
  return FloatList(state->GetComponent<CTransform>().TransformPoint(VectorAt(args, 1)));
}

TokenPtr process_qoObjTransformVector(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 3)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTransform>(args);
  if (!state) return NoProperty(varparser);
  // The second parameter is the extra rotation, zero here;
  // process_qoObjTransformVector_ExtraRotation is the variant that lets the script supply it.
  return FloatList(state->GetComponent<CTransform>().RotateVector(VectorAt(args, 1), {0, 0, 0}));
}

TokenPtr process_qoObjTransformVector_ExtraRotation(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 6)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTransform>(args);
  if (!state) return NoProperty(varparser);
  // The script gives the extra rotation first (arguments 1 to 3) and the vector second (4 to 6),
  // while RotateVector takes the vector first. That is why index 4 is read before index 1;
  // swapping them would exchange the two.
  return FloatList(state->GetComponent<CTransform>().RotateVector(VectorAt(args, 4), VectorAt(args, 1)));
}

// ---- move deltas and speeds from the tween controller ----

// The oldest tween of either type, in the order the tweens were pushed.
const TweenInfo* FirstTweenOf(const CTweenCtrl& ctrl, TweenType a, TweenType b) {
  // The result points at the tween itself and is not a copy, so it has to be read before the
  // controller's tweens change. Null means that neither type is present.
  for (const TweenInfo& tween : ctrl.GetTweens()) {
    if (tween.tweenType == a || tween.tweenType == b) return &tween;
  }
  return nullptr;
}

// The two template types are the plain and the local move along one axis. They compete on equal
// terms: whichever comes first in the controller's order supplies the delta.
template <TweenType move, TweenType local_move>
TokenPtr PositionDelta(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTweenCtrl>(args);
  if (!state) return NoProperty(varparser);
  const TweenInfo* tween = FirstTweenOf(state->GetComponent<CTweenCtrl>(), move, local_move);
  // An object that has the controller but no such move is simply not moving, so the answer is 0
  // and not an error.
  if (!tween) return Number(0);
  // A move along one axis must carry exactly one destination value. Another count is reported and
  // gives UNDEFINED, which also keeps front() from being called on an empty container.
  if (tween->destVals.size() != 1) {
    TECORE_REPORT_FAILED("tween.destVals.size() == 1");
    return Undefined();
  }
  // The fraction is cut off but the token is still a FLOAT: a destination value of 12.7 gives
  // 12.0.
  return Float(static_cast<double>(Calc::TruncateToInt32(tween->destVals.front())));
}

// Looks up one tween type, where PositionDelta accepts two, and returns the value with its
// fraction: 12.7 stays 12.7.
template <TweenType type>
TokenPtr Speed(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTweenCtrl>(args);
  if (!state) return NoProperty(varparser);
  const std::optional<TweenInfo> tween = state->GetComponent<CTweenCtrl>().GetTweenOfType(type);
  // A speed tween without a value moves nothing: its speed reads as 0.
  if (!tween || tween->destVals.empty()) return Float(0);
  // With several values the first one counts; their number is not checked as it is in
  // PositionDelta.
  return Float(tween->destVals.front());
}

// ---- tiles ----

// The column (axis 0) or row (axis 1) of the tile the object stands on.
template <int axis>
TokenPtr Tile(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CTileConfiguration>(args);
  if (!state) return NoProperty(varparser);
  // The tile comes from the tile component and is not worked out from the transform, so an object
  // without that component has no tile and fails with NoProperty.
  const CoreMath::Vector2<int>& tile = state->GetComponent<CTileConfiguration>().GetCurrentTileXY();
  return Integer(axis == 0 ? tile.x : tile.y);
}

// ---- images, texts, sounds, animations ----

template <bool width>
TokenPtr TextureSize(const Args& args, Calc::VarParser& varparser) {
  // The argument is an image path or name and not an object's name, so no object needs to exist
  // for this query.
  if (args.size() != 1 || !Is(args[0], TokenType::STRING)) return InvalidInput(varparser);
  const tstring path = NHelper::GetFilepathFromValue(L"Images/", TextOf(*args[0]));
  // Stays null when there is no texture manager, so that case and a failed load both end in the
  // message below, which shows the resolved path and not the argument as written.
  std::shared_ptr<Texture> texture;
  if (CTextureMgr::Exists()) texture = CTextureMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  if (!texture) return Failed(varparser, fmt::format(L"texture does not exist: '{}'", path));
  return Integer(width ? texture->getSize().x : texture->getSize().y);
}

// The text or text box of that name, reported when another type holds the name.
NTextbox* TextboxOf(const Args& args) {
  // Only the two text types are accepted. The pointer returned below is borrowed from the search
  // result, so callers use it at once and do not store it.
  const ObjSearchResult found = CObjHelper::searchObjWithName(TextOf(*args[0]), {NType::text, NType::textbox}, true);
  if (!found.is_valid_search || !found.foundEntity) return nullptr;
  // Gives null if the entity found is not an NTextbox, which callers treat like a name that was
  // not found.
  return dynamic_cast<NTextbox*>(found.foundEntity.get());
}

TokenPtr process_qoText(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  NTextbox* box = TextboxOf(args);
  if (!box) return NoProperty(varparser);
  // A copy, so removing the line breaks below leaves the text box as it is.
  tstring text = box->GetState().getString();
  // Nothing is put in place of a line break, so the words around it join: "ab", a break and "cd"
  // read as "abcd".
  std::erase(text, L'\n');
  return Text(text);
}

// Measures the text's own bounds as kept in the box's state; `width` chooses between the two sizes
// at compile time.
template <bool width>
TokenPtr TextBounds(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  NTextbox* box = TextboxOf(args);
  if (!box) return NoProperty(varparser);
  const FloatRect& bounds = box->GetState().textBounds;
  return Float(width ? bounds.width : bounds.height);
}

TokenPtr process_qoMediaOffset(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CSoundPlayer>(args);
  // A sound object that has loaded nothing yet has no position to give.
  SoundPlayer* player = state ? state->GetComponent<CSoundPlayer>().GetPlayer() : nullptr;
  // Three cases meet here: no such object, an object without a sound component, and a component
  // without a player.
  if (!player) return NoProperty(varparser);
  return Float(player->getPlayingOffsetMs());
}

TokenPtr process_qoAnimationIsPlaying(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CSpriteAnimationCtrl>(args);
  if (!state) return NoProperty(varparser);
  // Reports the component's play flag as it stands; the current frame is not looked at.
  return Bool(state->GetComponent<CSpriteAnimationCtrl>().GetData().play_animation);
}

// ---- state loops ----

std::shared_ptr<NObj> FirstStateLoopChild(const NState_Abstract& state) {
  // Looks at direct children only and takes the first state loop in their order, so a loop deeper
  // in the tree is not found. Null entries are skipped.
  for (const std::shared_ptr<NObj>& child : state.GetComponent<CNode>().GetChildren()) {
    if (child && child->GetNType() == NType::state_loop) return child;
  }
  return nullptr;
}

// The cast is unchecked: the caller must pass an object whose type is NType::state_loop, as
// FirstStateLoopChild guarantees.
std::optional<tstring> StateLoopStateName(NObj& state_loop) {
  return static_cast<NStateLoop&>(state_loop).GetState().state;
}

// False means that the object has a node component but no loop below it. A missing object or node
// is an error and not false.
TokenPtr process_qoHasState(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CNode>(args);
  if (!state) return NoProperty(varparser);
  return Bool(FirstStateLoopChild(*state) != nullptr);
}

TokenPtr process_qoState(const Args& args, Calc::VarParser& varparser) {
  if (!NameThenNumbers(args, 0)) return InvalidInput(varparser);
  const NState_Abstract* state = StateWith<CNode>(args);
  if (!state) return NoProperty(varparser);
  const std::shared_ptr<NObj> loop = FirstStateLoopChild(*state);
  // Without a loop the name stays empty, so a missing loop and a loop that gives no state name
  // fail with the same message. qoHasState can therefore be true where qoState fails.
  const std::optional<tstring> name = loop ? StateLoopStateName(*loop) : std::nullopt;
  if (!name) return Failed(varparser, fmt::format(L"obj: '{}' does not have a stateLoop child", args[0]->literal));
  return Text(*name);
}

// ---- names ----

TokenPtr process_qoRandomName(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !Is(args[0], TokenType::STRING)) return InvalidInput(varparser);
  tstring name = CObjHelper::getRandomObjName(TextOf(*args[0]));
  // An empty name is the sign of failure; it becomes an error and UNDEFINED, so a script does not
  // go on with an empty string as a name.
  if (name.empty()) {
    varparser.PushError(L"could not create name");
    return Undefined();
  }
  return Text(name);
}

TokenPtr process_qoExistsObj(const Args& args, Calc::VarParser& varparser) {
  if (args.size() != 1 || !Is(args[0], TokenType::STRING)) return InvalidInput(varparser);
  // The argument serves as a regex pattern, so the question is whether at least one object's name
  // matches. No match is a plain false and not an error.
  return Bool(!CObjHelper::getObjsWithNameRegex(TextOf(*args[0]), true).empty());
}

}  // namespace

// Scripts reach these functions by the names in this table. Most entries are instances of a few
// templates, so a new axis or size usually needs a new row and no new body.
void CVarParserMgr::RegisterFuncs_Object() {
  const std::pair<const wchar_t*, BuiltinFunction> functions[] = {
      {L"qoRandomName", process_qoRandomName},
      {L"qoExistsObj", process_qoExistsObj},
      {L"qoPositionCenter", PointList<obj_sort_point_xyr>},
      {L"qoPositionCenterXYZ", PointList<obj_sort_point_xyz>},
      {L"qoPositionCenterX", PointValue<obj_sort_point_xyr, 0>},
      {L"qoPositionCenterY", PointValue<obj_sort_point_xyr, 1>},
      {L"qoPositionCenterR", PointValue<obj_sort_point_xyr, 2>},
      {L"qoPositionCenterZ", PointValue<obj_sort_point_xyz, 2>},
      {L"qoPositionDeltaX", PositionDelta<TweenType::MoveX, TweenType::LocalMoveX>},
      {L"qoPositionDeltaY", PositionDelta<TweenType::MoveY, TweenType::LocalMoveY>},
      {L"qoRotationX", Rotation<0>},
      {L"qoRotationY", Rotation<1>},
      {L"qoRotationZ", Rotation<2>},
      {L"qoTileX", Tile<0>},
      {L"qoTileY", Tile<1>},
      {L"qoSpeedX", Speed<TweenType::SpeedX>},
      {L"qoSpeedY", Speed<TweenType::SpeedY>},
      {L"qoSpeedZ", Speed<TweenType::SpeedZ>},
      {L"qoObjTransformPoint", process_qoObjTransformPoint},
      {L"qoObjTransformVector", process_qoObjTransformVector},
      {L"qoObjTransformVector_ExtraRotation", process_qoObjTransformVector_ExtraRotation},
      {L"qoTextureW", TextureSize<true>},
      {L"qoTextureH", TextureSize<false>},
      {L"qoText", process_qoText},
      {L"qoTextBoundsW", TextBounds<true>},
      {L"qoTextBoundsH", TextBounds<false>},
      {L"qoMediaOffset", process_qoMediaOffset},
      {L"qoAnimationIsPlaying", process_qoAnimationIsPlaying},
      {L"qoState", process_qoState},
      {L"qoHasState", process_qoHasState},
  };
  for (const auto& [name, function] : functions) _functions.emplace(name, function);
}

}  // namespace qor
