// The keyboard and mouse, asked through SDL.
#include "90.Utility/Platform/Keyboard.h"

#include <SDL_keyboard.h>
#include <SDL_keycode.h>
#include <SDL_mouse.h>

#include "90.Utility/Platform/SdlLibrary.h"

namespace qor::Platform {

namespace {

// Hands out tables of SDL key codes and asks SDL for the current state of keys and buttons. The
// tables are static, so the spans over them stay valid. A name may stand for two codes, as "enter"
// does.
constexpr NamedKey kNamedKeys[] = {
    {SDLK_RETURN, L"enter"},   {SDLK_KP_ENTER, L"enter"}, {SDLK_SPACE, L"space"},  {SDLK_BACKSPACE, L"backspace"},
    {SDLK_ESCAPE, L"esc"},     {SDLK_LCTRL, L"ctrl.l"},   {SDLK_RCTRL, L"ctrl.r"}, {SDLK_LSHIFT, L"shift.l"},
    {SDLK_RSHIFT, L"shift.r"}, {SDLK_SLASH, L"/"},        {SDLK_PLUS, L"+"},       {SDLK_MINUS, L"-"},
    {SDLK_KP_MULTIPLY, L"*"},  {SDLK_UP, L"up"},          {SDLK_DOWN, L"down"},    {SDLK_LEFT, L"left"},
    {SDLK_RIGHT, L"right"},
};

constexpr int32_t kFunctionKeys[] = {SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4,  SDLK_F5,  SDLK_F6,
                                     SDLK_F7, SDLK_F8, SDLK_F9, SDLK_F10, SDLK_F11, SDLK_F12};
// The index is the digit. SDL numbers keypad 0 after keypad 9, so the digit cannot be had by
// subtracting SDLK_KP_0.
constexpr int32_t kKeypadDigits[] = {SDLK_KP_0, SDLK_KP_1, SDLK_KP_2, SDLK_KP_3, SDLK_KP_4,
                                     SDLK_KP_5, SDLK_KP_6, SDLK_KP_7, SDLK_KP_8, SDLK_KP_9};

}  // namespace

std::span<const NamedKey> NamedKeys() { return kNamedKeys; }
std::span<const int32_t> FunctionKeyCodes() { return kFunctionKeys; }
std::span<const int32_t> KeypadDigitCodes() { return kKeypadDigits; }

uint32_t MouseButtonMask(MouseButton button) {
  // The enum's order is not SDL's: right has the value 2 here, but its mask is 4, SDL's third
  // button bit.
  switch (button) {
    case MouseButton::left:
      return SDL_BUTTON_LMASK;
    case MouseButton::right:
      return SDL_BUTTON_RMASK;
    case MouseButton::middle:
      return SDL_BUTTON_MMASK;
    case MouseButton::none:
      break;
  }
  return 0;
}

uint32_t HeldMouseButtons() { return qor::Sdl().SDL_GetMouseState(nullptr, nullptr); }

bool IsKeyHeld(int32_t code) {
  int count = 0;
  const Uint8* keys = qor::Sdl().SDL_GetKeyboardState(&count);
  if (!keys) return false;
  // SDL's state array is indexed by scancode, the key's physical place, while codes follow the
  // layout. A code without a key gives SDL_SCANCODE_UNKNOWN, which counts as not held.
  const SDL_Scancode scancode = qor::Sdl().SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(code));
  return scancode > SDL_SCANCODE_UNKNOWN && scancode < count && keys[scancode];
}

std::string KeyName(int32_t code) { return qor::Sdl().SDL_GetKeyName(static_cast<SDL_Keycode>(code)); }

}  // namespace qor::Platform
