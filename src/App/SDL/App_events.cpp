// The player's window events: the tick and draw of each loop iteration, keys, mouse buttons, pointer and wheel
// into the input manager, typed text and input-method previews into a script's text-entry box, the viewport and
// focus changes, and the close button as the engine's system signal 1.
#include <fmt/format.h>
#include <fmt/xchar.h>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "87.CmdHandlers/CmdHandlerVar.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/VNLayerMgr/VNLayerMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/GLState.h"
#include "App.h"
#include "QuickSaveKeys.h"
#include "TextEntry.h"

namespace CoreApp {
namespace {

using NConstants::kPlayerRunMode;
constexpr uint32_t kCloseSignal = 1;

TextEntry s_text_entry;

// The engine keys of the three mouse buttons; other buttons press none.
const wchar_t* MouseButtonKey(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return L"l.click";
    case SDL_BUTTON_MIDDLE:
      return L"wheel.click";
    case SDL_BUTTON_RIGHT:
      return L"r.click";
    default:
      return nullptr;
  }
}

bool WaitsForTextInput() {
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser()) return false;
  // The waiting script need not be the current parser: a side script may read on top of it.
  return qor::CParserMgr::GetInstance().FindWaitingParser(qor::ParserState::WAIT_TEXTINPUT) != nullptr;
}

// Typing goes into the letters of a text box's state at the current line, shown at once.
class TextboxEntryBox : public TextEntryBox {
 public:
  void Attach(std::shared_ptr<qor::NTextbox> box) { _box = std::move(box); }
  int32_t LetterCount() const override { return static_cast<int32_t>(_box->GetState().getString().size()); }
  void PopLetter() override { _box->ChangeState(qor::NStateGetMethod::PUSH).PopLetter(); }
  void PushText(const tstring& text) override { _box->PushText(text, false, false); }

 private:
  std::shared_ptr<qor::NTextbox> _box;
};

TextboxEntryBox s_textbox_entry;

// The text box named by the system variables' current text box (`curUseTextboxName`); none when no text box
// holds that name.
TextEntryBox* FindTextEntryBox() {
  if (!qor::CoreHelper::SysVars_Exists()) return nullptr;
  const tstring name = qor::CoreHelper::SysVars().GetCurUseTextareaName();
  if (name.empty()) return nullptr;
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(name, {qor::NType::textbox}, false);
  auto box = std::dynamic_pointer_cast<qor::NTextbox>(found.foundEntity);
  if (!found.is_valid_search || !box) return nullptr;
  s_textbox_entry.Attach(std::move(box));
  return &s_textbox_entry;
}

// The box typed text goes into while the current parser waits for it; none otherwise.
TextEntryBox* ActiveTextEntryBox() { return WaitsForTextInput() ? FindTextEntryBox() : nullptr; }

// The window's content may be lost or stretched: the next frames are drawn and presented in full.
bool WindowNeedsFrame(Uint8 window_event) {
  switch (window_event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      return true;
    default:
      return false;
  }
}

void RequestWindowFrames() {
  if (qor::CRenderMgr::Exists())
    qor::CRenderMgr::GetInstance().RequestFullFrame(qor::CRenderMgr::kFramesAfterWindowChange);
}

CoreMath::Vector2<float> PointerPosition(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

void MyApp::DispatchEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) viewportEvent(getWindowSize(), GetFramebufferSize());
      if (WindowNeedsFrame(event.window.event)) RequestWindowFrames();
      anyEvent(event);
      break;
    // The GL targets (the window's among them) were lost and made again.
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      RequestWindowFrames();
      anyEvent(event);
      break;
    case SDL_KEYDOWN:
      keyPressEvent(event.key);
      break;
    case SDL_KEYUP:
      keyReleaseEvent(event.key);
      break;
    case SDL_MOUSEBUTTONDOWN:
      mousePressEvent(event.button);
      break;
    case SDL_MOUSEBUTTONUP:
      mouseReleaseEvent(event.button);
      break;
    case SDL_MOUSEMOTION:
      mouseMoveEvent(event.motion);
      break;
    case SDL_MOUSEWHEEL:
      mouseScrollEvent(event.wheel);
      break;
    case SDL_TEXTINPUT:
      textInputEvent(event.text);
      break;
    case SDL_TEXTEDITING:
      textEditingEvent(event.edit);
      break;
    case SDL_QUIT:
      exitEvent();
      break;
    default:
      anyEvent(event);
      break;
  }
}

void MyApp::tickEvent() {
  if (qor::CoreMgr::Exists()) qor::CoreMgr::GetInstance().Tick();
}

void MyApp::drawEvent() {
  if (qor::CoreMgr::Exists() && !qor::CoreHelper::CoreVars().close_requested) qor::CoreMgr::GetInstance().Render(false);
}

// A window of fixed size returns to it whenever something else resized it.
void MyApp::viewportEvent(WindowSize window_size, WindowSize framebuffer_size) {
  qor::GL::SetViewport(0, 0, framebuffer_size.x, framebuffer_size.y);
  const DisplayScaling scaling = ScalingOf(window_size, framebuffer_size);
  LogOrConsole(kLogInfo,
               fmt::format("tecore size: viewportEvent. window size: ({}, {}). dpi scaling: ({}, {}). framebuffer "
                           "size: ({}, {})",
                           window_size.x, window_size.y, scaling.x, scaling.y, framebuffer_size.x, framebuffer_size.y));

  const qor::CoreVariables& vars = qor::CoreHelper::CoreVars();
  if (vars.run_mode != kPlayerRunMode || vars.window_mode != 1 || vars.window_resizable) return;
  // No size to keep before the first one is given.
  if (vars.window_size == WindowSize{}) return;
  if (FixedWindowDrifted(framebuffer_size, vars.window_size, scaling))
    qor::Sdl().SDL_SetWindowSize(_window, vars.window_size.x, vars.window_size.y);
}

// During text entry Enter ends the entry and Backspace removes the last committed letter.
void MyApp::keyPressEvent(const SDL_KeyboardEvent& event) {
  if (!qor::CInputMgr::Exists()) return;
  qor::CInputMgr& input = qor::CInputMgr::GetInstance();
  input.UpdateImplKeyState(event.keysym.sym, false);
  if (event.repeat == 0) QueueQuickSaveKey(event.keysym.sym);

  TextEntryBox* box = ActiveTextEntryBox();
  if (!box) return;
  qor::KeyStateInfo& enter = input.GetQorKeyStateInfo(L"enter");
  if (enter.state == qor::KeyState::down) {
    LogOrConsole(kLogInfo, "UpdateKeyboard::end text input");
    if (qor::Parser* waiting = qor::CParserMgr::GetInstance().FindWaitingParser(qor::ParserState::WAIT_TEXTINPUT))
      waiting->setParserState(qor::ParserState::PARSE_CONT);
    enter.handled_this_frame = true;
    // Typing outside an entry makes no text events, as before the first entry.
    qor::Sdl().SDL_StopTextInput();
  }
  qor::KeyStateInfo& backspace = input.GetQorKeyStateInfo(L"backspace");
  if (backspace.state == qor::KeyState::down && s_text_entry.OnBackspace(*box)) backspace.handled_this_frame = true;
}

void MyApp::keyReleaseEvent(const SDL_KeyboardEvent& event) {
  if (qor::CInputMgr::Exists()) qor::CInputMgr::GetInstance().UpdateImplKeyState(event.keysym.sym, true);
}

void MyApp::mousePressEvent(const SDL_MouseButtonEvent& event) {
  if (!qor::CInputMgr::Exists()) return;
  qor::CInputMgr& input = qor::CInputMgr::GetInstance();
  input.UpdateMouseQorPosition(PointerPosition(event.x, event.y));
  if (const wchar_t* key = MouseButtonKey(event.button)) input.UpdateQorKeyState(key, false);
}

void MyApp::mouseReleaseEvent(const SDL_MouseButtonEvent& event) {
  if (!qor::CInputMgr::Exists()) return;
  if (const wchar_t* key = MouseButtonKey(event.button)) qor::CInputMgr::GetInstance().UpdateQorKeyState(key, true);
}

void MyApp::mouseMoveEvent(const SDL_MouseMotionEvent& event) {
  if (qor::CInputMgr::Exists()) qor::CInputMgr::GetInstance().UpdateMouseQorPosition(PointerPosition(event.x, event.y));
}

// Whole steps only; the input manager's frame end releases the wheel keys.
void MyApp::mouseScrollEvent(const SDL_MouseWheelEvent& event) {
  if (!qor::CInputMgr::Exists()) return;
  qor::CInputMgr& input = qor::CInputMgr::GetInstance();
  const float amount = event.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.preciseY : event.preciseY;
  input.CurFrameData().wheel_delta = static_cast<int32_t>(amount);
  if (amount >= 1.0f)
    input.UpdateQorKeyState(L"wheel.up", false);
  else if (amount <= -1.0f)
    input.UpdateQorKeyState(L"wheel.down", false);
}

void MyApp::textEditingEvent(const SDL_TextEditingEvent& event) {
  const tstring composition = NHelper::s2ws(event.text);
  LogOrConsole(kLogInfo,
               fmt::format(L"text edit: {} (start-point:{}, length:{})", composition, event.start, event.length));
  if (TextEntryBox* box = ActiveTextEntryBox()) s_text_entry.OnTextEditing(*box, composition);
}

void MyApp::textInputEvent(const SDL_TextInputEvent& event) {
  const tstring text = NHelper::s2ws(event.text);
  LogOrConsole(kLogInfo, fmt::format(L"text input: {}", text));
  if (TextEntryBox* box = ActiveTextEntryBox()) s_text_entry.OnTextInput(*box, text);
}

// The engine decides: a script's "close_signal" event, or the close at the next tick. A termination signal
// (SIGTERM, SIGINT: the session or the system ends, Ctrl-C in a terminal) reaches here as a quit too, but no player
// is there to answer a question the game would ask: it closes the engine at the next tick, the system variables
// written first, as a close without an event does.
void MyApp::exitEvent() {
  TermSignalWatch::MarkAnswered();
  LogOrConsole(kLogInfo, "exitEvent");
  if (!qor::CVNLayerMgr::Exists()) return;
  if (!TermSignalWatch::Requested() || qor::CoreHelper::CoreVars().run_mode != kPlayerRunMode) {
    qor::CVNLayerMgr::GetInstance().PushSystemSignal(kCloseSignal);
    return;
  }
  LogOrConsole(kLogInfo, "exitEvent: a termination signal closes the game without asking it");
  NCommands::Execute_saveSystemVars(ParseInfo{});
  qor::CoreHelper::CoreVars().close_requested = true;
}

void MyApp::anyEvent(const SDL_Event& event) {
  if (event.type != SDL_WINDOWEVENT) return;
  switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      LogOrConsole(kLogInfo, "WINDOWEVENT_FOCUS_GAINED");
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      LogOrConsole(kLogInfo, "WINDOWEVENT_FOCUS_LOST");
      if (qor::CoreHelper::CoreVars().run_mode == kPlayerRunMode) {
        if (qor::CInputMgr::Exists()) qor::CInputMgr::GetInstance().ReleaseAllKeys();
        s_text_entry.CancelComposition();
      }
      break;
    default:
      LogOrConsole(kLogInfo, fmt::format("event: {}", event.window.event));
      break;
  }
}

}  // namespace CoreApp
