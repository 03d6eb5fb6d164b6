// The keyboard and mouse as the input manager reads them from the window layer (SDL): the codes of the keys the
// engine names, whether a key or button is held now, and a key's name for log lines. Key codes are the window
// layer's, as the player shell hands them on.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace qor::Platform {

struct NamedKey {
  int32_t code;
  const wchar_t* name;
};

// The keyboard keys with names of their own. Keypad plus, minus and divide are not named.
std::span<const NamedKey> NamedKeys();
// F1 ... F12, in order.
std::span<const int32_t> FunctionKeyCodes();
// Keypad 0 ... 9, in order (the top-row digits and the letters are their character codes).
std::span<const int32_t> KeypadDigitCodes();

enum class MouseButton : uint8_t { none, left, right, middle };
// The button's bit among HeldMouseButtons; 0 for none.
uint32_t MouseButtonMask(MouseButton button);
uint32_t HeldMouseButtons();

// Whether the key of that code is down on the keyboard now.
bool IsKeyHeld(int32_t code);
// The window layer's name of the key (UTF-8; empty for a code it does not know).
std::string KeyName(int32_t code);

}  // namespace qor::Platform
