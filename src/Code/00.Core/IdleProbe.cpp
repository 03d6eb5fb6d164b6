// IdleProbe: the game is idle only when every part that works frame by frame is known to have nothing to do; a part
// or an object kind not listed here keeps the frames running.
#include "00.Core/IdleProbe.h"

#include <algorithm>
#include <memory>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Obj.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/00/StateObj.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/System/Dialog/NDialog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "81.Components/Clickable/Clickable.h"
#include "81.Components/Node.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Shader/ShaderCtrl.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/SystemEntities.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"

namespace qor {

namespace {

constexpr uint8_t kFramePasses = kPassFirst | kPassUpdate | kPassFixed;

// Objects of the backlog's entries stay in the tree while they are not running.
constexpr std::wstring_view kBacklogPrefix = L"~vn_backlog_";

// A component is still when no frame pass of its own runs, or when what its passes do is settled once done:
// the world matrix (made again from unchanged parts), the pointer test (input wakes the loop), a play state that
// follows no player, a picture whose frames do not move, no effect shader, an empty tween list.
bool ComponentIsStill(const CComponentContainer::Entry& entry) {
  if ((entry.passes & kFramePasses) == 0) return true;
  const CComponent* component = entry.component.get();
  if (dynamic_cast<const CTransform*>(component) || dynamic_cast<const CClickable*>(component)) return true;
  if (const auto* playable = dynamic_cast<const CPlayable*>(component)) return !playable->FollowsAPlayer();
  if (const auto* animation = dynamic_cast<const CSpriteAnimationCtrl*>(component)) return animation->IsStill();
  if (const auto* shaders = dynamic_cast<const CShaderCtrl*>(component)) return shaders->GetShaderList().empty();
  if (const auto* tweens = dynamic_cast<const CTweenCtrl*>(component))
    return !tweens->IsTweening() && tweens->GetTimedCommands().empty();
  return false;
}

bool ComponentsAreStill(NObj& obj) {
  for (const CComponentContainer::Entry& entry : obj.GetAbstractState().GetComponents())
    if (!ComponentIsStill(entry)) return false;
  return true;
}

bool ObjectIsStill(NObj& obj, int depth);

bool ChildrenAreStill(NObj& obj, int depth) {
  for (const std::shared_ptr<NObj>& child : obj.GetAbstractState().GetComponent<CNode>().GetChildren())
    if (child && !ObjectIsStill(*child, depth + 1)) return false;
  return true;
}

// The kinds whose frame passes only keep a settled state: pictures, empty groups, the camera without a follow,
// the cursor, the backlog and text boxes whose text stands. Every other kind (timers, sounds, movies, particles,
// animations, buttons, colliders, maps, state loops, variable checkers ...) works frame by frame.
bool KindIsStill(NObj& obj, int depth) {
  switch (obj.GetNType()) {
    case NType::root:
    case NType::axes:
    case NType::empty:
    case NType::cg:
    case NType::bg:
    case NType::sysMouseCursor:
    case NType::sysBacklog:
      return true;
    case NType::sysCamera: {
      auto* camera = dynamic_cast<NCamera*>(&obj);
      return camera && camera->GetState()._follow_settings.target_name.empty() &&
             camera->GetState()._follow_settings3d.target_name.empty();
    }
    case NType::textbox:
    case NType::sysBacklogTextbox: {
      auto* textbox = dynamic_cast<NTextbox*>(&obj);
      if (!textbox || !textbox->IsStillApartFromIcon()) return false;
      const std::shared_ptr<NObj> icon = textbox->ShownWaitingIcon();
      return !icon || ObjectIsStill(*icon, depth + 1);
    }
    default:
      return false;
  }
}

bool ObjectIsStill(NObj& obj, int depth) {
  // A tree deeper than a saved game holds is not walked further: it is taken as busy.
  if (depth > CNode::kMaxSavedLevels) return false;
  if (obj.GetRunState() != NRunState::running) {
    // What is no longer running goes at the next update, but for the backlog's entries, which stay unchanged.
    return obj.GetName().starts_with(kBacklogPrefix);
  }
  return KindIsStill(obj, depth) && ComponentsAreStill(obj) && ChildrenAreStill(obj, depth);
}

bool SceneIsStill() {
  if (!CoreMgr::Exists() || CoreHelper::VNStateCount() == 0) return false;
  Entities& entities = CoreHelper::Entities();
  if (entities.pRoot && !ObjectIsStill(*entities.pRoot, 0)) return false;
  for (const std::shared_ptr<NObj>& obj :
       {SystemEntities::Camera(entities), SystemEntities::Backlog(entities), SystemEntities::MouseCursor(entities)})
    if (obj && !ObjectIsStill(*obj, 0)) return false;
  return true;
}

// Every parser waits for the player (a click, a choice, typed text) or for a time to pass; the earliest such
// time is the due time.
double MsUntilAParserReads(const char** busy) {
  if (!CParserMgr::Exists() || !CParserMgr::GetInstance().HasMainParser()) {
    *busy = "no script";
    return 0;
  }
  double due = IdleProbe::kNothingDue;
  for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers()) {
    switch (parser->getParserState()) {
      case ParserState::PARSE_FIN:
      case ParserState::WAIT_BTNSEL:
      case ParserState::WAIT_TEXTINPUT:
        break;
      case ParserState::WAIT_TIME:
        due = std::min(due, parser->TimedWaitLeftMs());
        break;
      default:
        *busy = "a script reads or waits for something that moves";
        return 0;
    }
  }
  if (due <= 0) *busy = "a script's wait has passed";
  return due;
}

bool EngineRunsFreely(const char** busy) {
  const CoreVariables& vars = CoreHelper::CoreVars();
  if (vars.close_requested || vars.engineState != EngineState::normal || !vars.gameplaymode) {
    *busy = "the engine is not in plain play";
    return false;
  }
  if (!CVNLayerMgr::Exists() || !CVNLayerMgr::GetInstance()._update_enabled ||
      CVNLayerMgr::GetInstance().HasSystemSignals() || (NDialog::Exists() && NDialog::GetInstance().IsOpen())) {
    *busy = "updates are held, a signal waits or a dialog shows";
    return false;
  }
  const TextReadMethod method = CoreHelper::GetTextReadMethod();
  if (method == TextReadMethod::read_continue || method == TextReadMethod::read_skip) {
    *busy = "text is read automatically or skipped";
    return false;
  }
  return true;
}

bool ManagersHaveNothingToDo(const char** busy) {
  if (CoreMgr::GetInstance().HasQueuedEventFunctions()) {
    *busy = "queued work";
  } else if (!CTweenMgr::Exists() || !CTweenMgr::GetInstance().GetTweens().empty()) {
    *busy = "a variable tween";
  } else if (!CInputMgr::Exists() || !CInputMgr::GetInstance().AllKeysAtRest()) {
    *busy = "a key is down";
  } else if (CCameraMgr::Exists() && CCameraMgr::GetInstance().GetCameraMode() == 1) {
    *busy = "the free camera";
  } else if (CTilemapBufferMgr::Exists() && CTilemapBufferMgr::GetInstance().HasBuffers()) {
    *busy = "a tile map";
  } else if (!CStreamLoadMgr::Exists() || !CStreamLoadMgr::GetInstance().IsIdle()) {
    *busy = "a file is being fetched";
  } else if (!CRenderMgr::Exists() || CRenderMgr::GetInstance().HasPostShaders() ||
             CRenderMgr::GetInstance().FullFramesPending()) {
    *busy = "a post shader or a frame to be drawn in full";
  } else {
    return true;
  }
  return false;
}

}  // namespace

double IdleProbe::MsUntilWorkIsDue(const char** busy) {
  const char* ignored = nullptr;
  const char** reason = busy ? busy : &ignored;
  *reason = nullptr;
  if (!CoreMgr::Exists() || !EngineRunsFreely(reason) || !ManagersHaveNothingToDo(reason)) return 0;
  const double due = MsUntilAParserReads(reason);
  if (due <= 0) return 0;
  if (!SceneIsStill()) {
    *reason = "an object works frame by frame";
    return 0;
  }
  return due;
}

}  // namespace qor
