// The particle commands: particleMaker and the ten range commands (spawnDelayRange, positionRange, rotationRange,
// zoomRange, velocityRange, acceleration, RGBARange, endRotationRange, endZoomRange, endRGBARange).
#include "87.CmdHandlers/CmdHandlerParticle.h"

#include <fmt/xchar.h>

#include <memory>
#include <span>
#include <vector>

#include "80.Obj/Particle/NParticleMaker.h"
#include "81.Components/Colour/Colour.h"
#include "87.CmdHandlers/CmdHandlerFetch.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TweenMgr/TweenHelper.h"
#include "89.Misc/Helper.h"

namespace NCommands {

using namespace qor;
using TweenHelper::Tokens;

namespace {

// The value tokens after the targets.
using Values = std::span<const tstring>;

using CommandHelper::FloatArg;
using CommandHelper::LeadingIntArg;

// Reads three tokens in a row and checks neither their number nor their form, so the caller must
// have counted them: with 6 checked values, starts 0 and 3 use indices 0 to 5.
CoreMath::Vector3 VectorOf(Values values, size_t first) {
  return {FloatArg(values[first]), FloatArg(values[first + 1]), FloatArg(values[first + 2])};
}
// Channels are read as whole numbers ("255.9" is 255) and not clamped.
CoreMath::Colour ColourOf(Values values, size_t first) {
  // Four tokens are read from the given start, in the order red, green, blue, alpha; a start of 4
  // therefore needs 8 checked values.
  return {static_cast<float>(LeadingIntArg(values[first])), static_cast<float>(LeadingIntArg(values[first + 1])),
          static_cast<float>(LeadingIntArg(values[first + 2])), static_cast<float>(LeadingIntArg(values[first + 3]))};
}

// The set is built at the first call and lives as long as the program, so the returned reference
// stays valid.
const NTypeSet& MakerRange() {
  static const NTypeSet kMakers{NType::particle_maker};
  return kMakers;
}

// The targets from token 1 on and the value tokens after the last of them.
struct RangeLine {
  // May hold objects of any type; ChangeMakers sorts out those that are not makers.
  std::vector<std::shared_ptr<NObj>> makers;
  // A view into the tokens of the ParseInfo, not a copy: a RangeLine must not outlive the
  // ParseInfo it was read from.
  Values values;
};
RangeLine ReadRangeLine(const ParseInfo& info) {
  Tokens view(info.tokens);
  TweenHelper::TweenTargets targets = TweenHelper::getTargetObjs(view);
  // The values begin right behind the last target. If the targets end at token 1 of a four-token
  // line, this is 2 and the values are tokens 2 and 3.
  const size_t first_value = static_cast<size_t>(targets.last_token_index) + 1;
  // An offset equal to the size gives an empty view, but subspan is undefined beyond the size,
  // hence the test. Callers then see an empty list and refuse the line.
  return {std::move(targets.objs), first_value <= view.size() ? view.subspan(first_value) : Values()};
}

// Each target that is a maker gets the change on its state for the current line; any other is skipped with a
// warning.
template <class Change>
CommandResult ChangeMakers(const RangeLine& line, Change change) {
  for (const std::shared_ptr<NObj>& obj : line.makers) {
    // The type is tested before the downcast below, which is only valid for a real maker.
    if (obj->GetNType() != NType::particle_maker) {
      LogOrConsole(kLogWarning, fmt::format(L"object: '{}' is not of type: particle_maker. skipping.", obj->GetName()));
      continue;
    }
    change(static_cast<NParticleMaker&>(*obj).ChangeState(NStateGetMethod::PUSH));
  }
  // Skipped targets do not make the command fail, even if not one of them was a maker.
  return CommandResult::success;
}

// A range command whose `count` value tokens must all be numbers (tokens after them are ignored).
template <class Change>
CommandResult ChangeMakersWithNumbers(const ParseInfo& info, size_t count, Change change) {
  // All values are checked before the first maker is touched, so a refused line changes none of
  // them.
  const RangeLine line = ReadRangeLine(info);
  if (line.values.size() < count) return CommandResult::failure_invalid_tokens;
  for (size_t i = 0; i < count; ++i)
    if (!NHelper::checkStringIsNumber(line.values[i])) return CommandResult::failure_invalid_tokens;
  // The lambda refers to locals of this function, which is fine because ChangeMakers runs it
  // before it returns and does not keep it.
  return ChangeMakers(line, [&](sParticleMaker& state) { change(state, line.values); });
}

// The scale rule: 2, 4 or 6 scale tokens ("50%") give the min and max zoom; anything else is refused.
struct ZoomPair {
  CoreMath::Vector3 min;
  CoreMath::Vector3 max;
};
template <class Change>
CommandResult ChangeMakersWithZoom(const ParseInfo& info, Change change) {
  const RangeLine line = ReadRangeLine(info);
  std::vector<float> v;
  v.reserve(line.values.size());
  // Every token after the targets must be a scale token; unlike in the number commands, a stray
  // word at the end refuses the whole line.
  for (const tstring& token : line.values) {
    if (!NHelper::checkStringIsScaleToken(token)) return CommandResult::failure_invalid_tokens;
    v.push_back(NHelper::getScaleFromScaleToken(token));
  }
  ZoomPair zoom;
  switch (v.size()) {
    case 2:
      // Two tokens: the first is the min for all three axes, the second the max.
      zoom = {{v[0], v[0], v[0]}, {v[1], v[1], v[1]}};
      break;
    case 4:
      // Four tokens: x and y of the min, then x and y of the max. The third axis gets 100 in both,
      // so it does not vary between particles.
      zoom = {{v[0], v[1], 100}, {v[2], v[3], 100}};
      break;
    case 6:
      zoom = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}};
      break;
    // An odd count ends here, and so does a line with no scale tokens at all.
    default:
      return CommandResult::failure_invalid_tokens;
  }
  return ChangeMakers(line, [&](sParticleMaker& state) { change(state, zoom); });
}

}  // namespace

CommandResult Execute_particleMaker(const ParseInfo& info) {
  const std::vector<tstring>& tokens = info.tokens;
  // The command word and its eight arguments; this also covers the fixed indices up to 8 used
  // below.
  if (tokens.size() < 9) return CommandResult::failure_invalid_tokens;
  const tstring name = CommandHelper::StringArg(tokens[1]);
  // The search result is kept for the end of the command, where a maker found here is replaced.
  const ObjSearchResult found = CObjHelper::searchObjWithName(name, MakerRange(), true);
  if (name.empty() || !found.is_valid_search) return CommandResult::failure_error_handled;
  if (!NHelper::checkTokensAreNumbers(tokens, {3, 4, 5, 6, 7, 8})) return CommandResult::failure_invalid_tokens;

  const tstring image = CommandHelper::StringArg(tokens[2]);
  // When the fetch helper returns a result, the command ends with it here. Nothing has been made
  // or destroyed yet, so an existing maker of this name stays as it was.
  if (const auto fetch = CmdHandlers::FetchTextureFirst(info, image)) return *fetch;

  const std::shared_ptr<NParticleMaker> maker =
      NParticleMaker::Create(name, image, LeadingIntArg(tokens[3]), LeadingIntArg(tokens[4]), LeadingIntArg(tokens[5]),
                             LeadingIntArg(tokens[6]), LeadingIntArg(tokens[7]), LeadingIntArg(tokens[8]));
  if (!maker) return CommandResult::failure_error_handled;
  // White at full alpha, or at alpha 0 when the command word ends in zero, as "particleMaker0"
  // does. It is set before the maker joins the object manager.
  maker->ChangeStateInPlace().GetComponent<CColour>().SetColour(
      {255, 255, 255, NHelper::endsWithZero(tokens[0]) ? 0.0f : 255.0f});

  // The old maker goes only once the new one has been built: every return above leaves it in
  // place. It goes before the new one is added because both have the same name.
  if (found.foundEntity) found.foundEntity->Destroy();
  // A maker the object manager refuses (it said why) is not there for the script.
  if (!CObjMgr::GetInstance().AddToEntities(maker)) return CommandResult::failure_error_handled;
  return CommandResult::success;
}

CommandResult Execute_spawnDelayRange(const ParseInfo& info) {
  return ChangeMakersWithNumbers(info, 2, [](sParticleMaker& state, Values v) {
    state.spawn_delay_min_ms = FloatArg(v[0]);
    state.spawn_delay_max_ms = FloatArg(v[1]);
  });
}

CommandResult Execute_positionRange(const ParseInfo& info) {
  return ChangeMakersWithNumbers(info, 6, [](sParticleMaker& state, Values v) {
    state.pos_range_min = VectorOf(v, 0);
    state.pos_range_max = VectorOf(v, 3);
  });
}

CommandResult Execute_rotationRange(const ParseInfo& info) {
  return ChangeMakersWithNumbers(info, 2, [](sParticleMaker& state, Values v) {
    // Start and end get the same range, so a particle line with its own end rotation must run
    // endRotationRange after this command, or its values are overwritten. Only the first component
    // is set; the other two are 0.
    state.rotation_range_min = state.rotation_range_end_min = {FloatArg(v[0]), 0, 0};
    state.rotation_range_max = state.rotation_range_end_max = {FloatArg(v[1]), 0, 0};
  });
}

CommandResult Execute_zoomRange(const ParseInfo& info) {
  return ChangeMakersWithZoom(info, [](sParticleMaker& state, const ZoomPair& zoom) {
    // The end range is overwritten too, so endZoomRange has to come after zoomRange to have an
    // effect.
    state.zoom_range_min = state.zoom_range_end_min = zoom.min;
    state.zoom_range_max = state.zoom_range_end_max = zoom.max;
  });
}

CommandResult Execute_velocityRange(const ParseInfo& info) {
  return ChangeMakersWithNumbers(info, 6, [](sParticleMaker& state, Values v) {
    state.velocity_range_min = VectorOf(v, 0);
    state.velocity_range_max = VectorOf(v, 3);
  });
}

CommandResult Execute_acceleration(const ParseInfo& info) {
  // One vector instead of a min and a max: the acceleration is not drawn from a range.
  return ChangeMakersWithNumbers(info, 3, [](sParticleMaker& state, Values v) { state.acceleration = VectorOf(v, 0); });
}

CommandResult Execute_RGBARange(const ParseInfo& info) {
  return ChangeMakersWithNumbers(info, 8, [](sParticleMaker& state, Values v) {
    // Values 0 to 3 are the min and 4 to 7 the max. Both also replace the end colours, so
    // endRGBARange belongs after this command.
    state.colour_range_start_min = state.colour_range_end_min = ColourOf(v, 0);
    state.colour_range_start_max = state.colour_range_end_max = ColourOf(v, 4);
  });
}

CommandResult Execute_endRotationRange(const ParseInfo& info) {
  return ChangeMakersWithNumbers(info, 2, [](sParticleMaker& state, Values v) {
    // Only the end range changes here; the start range keeps what rotationRange gave it.
    state.rotation_range_end_min = {FloatArg(v[0]), 0, 0};
    state.rotation_range_end_max = {FloatArg(v[1]), 0, 0};
  });
}

CommandResult Execute_endZoomRange(const ParseInfo& info) {
  return ChangeMakersWithZoom(info, [](sParticleMaker& state, const ZoomPair& zoom) {
    // Leaves the start zoom alone, so particles can begin at one size and end at another.
    state.zoom_range_end_min = zoom.min;
    state.zoom_range_end_max = zoom.max;
  });
}

CommandResult Execute_endRGBARange(const ParseInfo& info) {
  return ChangeMakersWithNumbers(info, 8, [](sParticleMaker& state, Values v) {
    // Leaves the start colours alone; an end alpha below the start alpha, for example, is given
    // this way.
    state.colour_range_end_min = ColourOf(v, 0);
    state.colour_range_end_max = ColourOf(v, 4);
  });
}

}  // namespace NCommands
