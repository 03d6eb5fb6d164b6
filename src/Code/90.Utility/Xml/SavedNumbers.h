// Numbers read back from a save's objects, components and variables. A missing attribute reads its default as it
// always did; one that is there but is not a number is a damaged save: it is logged and the slot check running on
// this thread (SavedNumberCheck) refuses the slot. Used by every object and component loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pugi {
class xml_attribute;
}

namespace NHelperXML {

int32_t SavedInt(pugi::xml_attribute attribute, int32_t missing = 0);
uint32_t SavedUint(pugi::xml_attribute attribute, uint32_t missing = 0);
int64_t SavedLlong(pugi::xml_attribute attribute, int64_t missing = 0);
float SavedFloat(pugi::xml_attribute attribute, float missing = 0.0f);
double SavedDouble(pugi::xml_attribute attribute, double missing = 0.0);

// What SavedInt and SavedDouble read when that read reports nothing (the attribute is missing or holds a saved
// number), in one pass over the text; none, with nothing reported, when it would report the number damaged.
std::optional<int32_t> UnreportedSavedInt(pugi::xml_attribute attribute, int32_t missing = 0);
std::optional<double> UnreportedSavedDouble(pugi::xml_attribute attribute, double missing = 0.0);

// Writes a number exactly as pugixml's own set_value does ("%.9g" for a float, "%.17g" for a double) without
// going through printf, which dominates the writing of a large save.
void SetSavedNumber(pugi::xml_attribute attribute, float value);
void SetSavedNumber(pugi::xml_attribute attribute, double value);
// The text SetSavedNumber sets for a double, written into `text` (room for 32 characters is enough; none is ever
// NUL); gives its end.
char* WriteSavedNumber(char* text, size_t room, double value);

// The text of a saved number is one decimal number (sign, point and exponent allowed, spaces around it), or a
// hexadecimal integer as pugixml reads one. An empty attribute counts as missing.
bool IsSavedNumberText(const char* text);
// Reports an attribute that should hold a number and does not (the check running on this thread is refused).
void ReportDamagedSavedNumber(pugi::xml_attribute attribute);
// Counts a damaged number that its reader has logged itself.
void NoteDamagedSavedNumber();
// Counts a file name refused as leading outside its folder (logged by the refusal): a save names only files of
// the game, so one read back under a check is a damaged save, not a file that is merely gone.
void NoteDamagedSavedPath();

// While it lives, the damaged numbers read on this thread, and the file names refused meanwhile, are counted;
// checks nest.
class SavedNumberCheck {
 public:
  SavedNumberCheck();
  ~SavedNumberCheck();
  SavedNumberCheck(const SavedNumberCheck&) = delete;
  SavedNumberCheck& operator=(const SavedNumberCheck&) = delete;

  bool Damaged() const { return _damaged; }

 private:
  friend void NoteDamagedSavedNumber();
  friend void NoteDamagedSavedPath();
  SavedNumberCheck* _outer;
  bool _damaged = false;
};

}  // namespace NHelperXML
