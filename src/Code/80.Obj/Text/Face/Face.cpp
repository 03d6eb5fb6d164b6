// NFace: construction and renewal for a new page, the per-draw update with the read transition's clock, and the fill
// and shadow draws.
#include "80.Obj/Text/Face/Face.h"

#include <algorithm>
#include <glm/mat4x4.hpp>
#include <typeinfo>
#include <utility>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Textbox/Textbox_state.h"
#include "81.Components/Node.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjTypesSeen.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {

// The screen space a new object records: the one on top of the stack now, none without one.
ScreenSpaceInfo ScreenSpaceOnTop() {
  ScreenSpaceInfo info;
  if (!CoreHelper::SysVars_Exists()) return info;
  const SysVars::ScreenSpaceStack& spaces = CoreHelper::SysVars().screenSpaceStack.getCurVal();
  if (spaces.empty()) return info;
  info.name = spaces.back().name;
  // The index counts from the bottom of the stack: with three spaces open, the top one has index
  // 2.
  info.index = static_cast<int32_t>(spaces.size()) - 1;
  return info;
}

}  // namespace

float ReadTransition::GetAlphaFactor() const {
  const float end = static_cast<float>(dest_alpha) / 255.0f;
  // A zero duration returns here, before the division below.
  if (transition_ms <= 0.0f) return end;
  const float p = std::min(time_passed_ms / transition_ms, 1.0f);
  // Runs in a straight line from 255 to dest_alpha. With dest_alpha 155 and 100 of 200 ms passed,
  // p is 0.5 and the result is (0.5 * -100 + 255) / 255, about 0.8.
  return (p * static_cast<float>(dest_alpha - 255) + 255.0f) / 255.0f;
}

NFace::NFace() : NObj(NType::face, L""), NState_Abstract(this) {
  _charge.Set(kLaidOutBytes);
  // Renew expects exactly two components, the node and then this transform, so a component added
  // here would make it refuse every face.
  _transform = &AddComponent<CTransform>();
  SetOwnerObj(this);
  CFaceBuffer::NoteDrawnChange();
}

NFace::~NFace() = default;

std::shared_ptr<NFace> NFace::Copy() const {
  auto copy = std::make_shared<NFace>();
  copy->_buffer = _buffer;
  // Only the transform's data is copied, so the copy's component still belongs to the copy's own
  // container.
  if (_transform) copy->_transform->GetData() = _transform->GetData();
  // The clock is part of the transition, so a copy made in mid-fade carries on from the same
  // point.
  copy->_read_transition = _read_transition;
  copy->_started_read_transition = _started_read_transition;
  return copy;
}

NFace::Renewal::Renewal() : _screen_space(ScreenSpaceOnTop()), _default_transform(std::make_unique<CTransform>()) {
  ObjTypesSeen::Note(NType::face);
}

NFace::Renewal::~Renewal() = default;

bool NFace::Renew(Renewal& renewal) {
  // All the checks come before the first change, which is what leaves a refused face untouched.
  if (_ntype != NType::face || !_name.empty() || !_name.getDefaultVal().empty()) return false;
  if (_runState.getDefaultVal() != NRunState::not_created) return false;
  const CComponentContainer::Components& components = GetComponents();
  if (components.size() != 2 || *components[0].type != typeid(CNode) || components[1].component.get() != _transform)
    return false;
  const auto& node = static_cast<const CNode&>(*components[0].component);
  if (!node.GetChildren().empty() || node.GetStoredParent() != nullptr) return false;

  // Running from the current line only, as a new object records it.
  _runState.PushNewVal(NRunState::running);
  // A face used on earlier lines still has their entries. The history is then emptied and the
  // running state pushed again, leaving one entry for the current line.
  if (_runState.getNumEntries() != 1) {
    _runState.ClearHistory();
    _runState.PushNewVal(NRunState::running);
  }
  SetScreenSpaceInfo(renewal._screen_space);
  // A default transform that stays placed here: assigning a component also assigns the container it names, so
  // the default one first names this face's container.
  CTransform& blank = *renewal._default_transform;
  static_cast<CComponent&>(blank) = static_cast<const CComponent&>(*_transform);
  *_transform = blank;
  // Noted here because _transform is written directly, without going through GetTransform.
  CFaceBuffer::NoteDrawnChange();
  _buffer = CFaceBuffer();
  _read_transition.reset();
  _started_read_transition = false;
  SetOwnerObj(this);
  return true;
}

CTransform& NFace::GetTransform() {
  if (!_transform) TECORE_REPORT_FAILED("_transform");
  // Whoever takes the transform to change may move the glyph.
  CFaceBuffer::NoteDrawnChange();
  return *_transform;
}

const CTransform& NFace::GetTransform() const {
  if (!_transform) TECORE_REPORT_FAILED("_transform");
  return *_transform;
}

void NFace::Update() {
  CComponentContainer::Update();
  NObj::Update();
  if (!qor::LineTrackHelper::IsGameplayMode()) {
    // Noted only when there is a transition to drop, so faces without one cause no redraw.
    if (_read_transition || _started_read_transition) CFaceBuffer::NoteDrawnChange();
    _read_transition.reset();
    _started_read_transition = false;
    return;
  }
  if (_read_transition && _started_read_transition && CTimeMgr::Exists()) {
    // The factor is compared before and after the clock moves, so a change is noted only while the
    // fade is really moving. Once the time is held at transition_ms the factor stays the same and
    // the notes stop.
    const float factor = _read_transition->GetAlphaFactor();
    const double passed =
        static_cast<double>(_read_transition->time_passed_ms) + CTimeMgr::GetInstance().GetDeltaUpdateMs();
    _read_transition->time_passed_ms = std::min(static_cast<float>(passed), _read_transition->transition_ms);
    if (_read_transition->GetAlphaFactor() != factor) CFaceBuffer::NoteDrawnChange();
  }
}

float NFace::LetterAlphaFactor(int letter_alpha) const {
  // Letter alpha 204 gives 0.8; with a started transition at 0.5, the glyph is drawn at 0.4. A
  // transition that is set but not started has no effect.
  float a = static_cast<float>(letter_alpha) / 255.0f;
  if (_read_transition && _started_read_transition) a *= _read_transition->GetAlphaFactor();
  return a;
}

glm::mat4 NFace::FaceMatrix(const glm::mat4& parent) {
  // The const GetTransform is chosen on purpose: the other one notes a drawn change, so every draw
  // would count as a change to the glyph.
  return parent * std::as_const(*this).GetTransform().GetWorldMatrix();
}

void NFace::RenderFace(const sTextbox& state, const glm::mat4& parent, int letter_alpha) {
  _buffer.Render(state, FaceMatrix(parent), LetterAlphaFactor(letter_alpha));
}

void NFace::RenderShadow(const sTextbox& state, const glm::mat4& parent, int letter_alpha) {
  _buffer.RenderShadow(state, FaceMatrix(parent), LetterAlphaFactor(letter_alpha));
}

void NFace::SetReadTransition(const ReadTransition& transition) {
  // The first transition wins, so setting another one later cannot restart a fade under way.
  if (_read_transition) return;
  _read_transition = transition;
  // The clock starts from zero whatever time the given transition carries.
  _read_transition->time_passed_ms = 0.0f;
  CFaceBuffer::NoteDrawnChange();
}

void NFace::StartReadTransition() {
  // Needs SetReadTransition first; without a stored transition the call does nothing, and a second
  // start is ignored.
  if (!_read_transition || _started_read_transition) return;
  _started_read_transition = true;
  CFaceBuffer::NoteDrawnChange();
}

}  // namespace qor
