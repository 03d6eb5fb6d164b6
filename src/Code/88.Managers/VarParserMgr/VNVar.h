// qor::VNVar, a script variable (its scope and its value token), the scope enumeration and the name-to-variable
// table that parsers and the system variables keep. Used by the variable commands, the expression manager and saves.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

// The numbers are written into save data and must never change.
enum class VNVarRange : uint8_t {
  TEMP_LOCAL = 0,
  TEMP_GLOBAL = 1,
  DATA = 2,
  GLOBAL = 3,
  SYSTEM = 4,
  SYSTEM_NON_MODIFABLE = 5,
};

// "TEMP_LOCAL" ... "SYSTEM_NON_MODIFABLE"; "undefined" (after a failed check) for any other value.
tstring GetVNVarRangeString(const VNVarRange& range);

class VNVar {
 public:
  // TEMP_LOCAL, the undefined token.
  VNVar();
  VNVar(bool value, const VNVarRange& range);
  // Passes through single precision: INTEGER when whole, otherwise FLOAT.
  VNVar(float value, const VNVarRange& range);
  // A STRING: the text inside added double quotes.
  VNVar(const tstring& value, const VNVarRange& range);
  // Copies clone the value deeply: two variables never share a token.
  VNVar(const VNVar& other);
  VNVar& operator=(const VNVar& other);
  VNVar(VNVar&&) noexcept = default;
  VNVar& operator=(VNVar&&) noexcept = default;
  ~VNVar() = default;

  // Equal ranges and deeply equal values of the same type.
  bool operator==(const VNVar& other) const;

  bool GetBool() const;
  // 0 when the value is not a number (after a failed check).
  double GetNumber() const;
  // The display text: a STRING without its quotes, numbers in decimal, any other value its literal.
  tstring GetString() const;
  // Each setter replaces the token when the current value has the setter's kind; false otherwise.
  bool SetFromBool(bool value);
  bool SetFromNum(float value);
  bool SetFromString(const tstring& value);
  tstring GetRangeString() const;

  // Refuses empty names, object-type words, a leading digit, "true"/"false" and the characters . / * &
  static bool IsValidVarName(const tstring& name);

  // Appends one "vnvar" element (name, range, value tree) to the parent; false when a value could not be written.
  bool SaveObjToData(pugi::xml_node parent, const tstring& name) const;
  // The variable of a "vnvar" element; a default variable (undefined value) when the element is damaged.
  static VNVar CreateFromData(pugi::xml_node vnvar_node);

  VNVarRange range = VNVarRange::TEMP_LOCAL;
  std::shared_ptr<Calc::Token> value;
};

// Variables by name (exact, case-sensitive). Copying a table copies every value deeply.
using VNVarTable = std::unordered_map<tstring, VNVar>;

// The value tree behind VNVar::SaveObjToData and VNVar::CreateFromData.
bool save_value_to_data_dfs(const std::shared_ptr<Calc::Token>& value, pugi::xml_node parent);
// Null when the "value" element or anything inside it is damaged.
std::shared_ptr<Calc::Token> create_value_from_data_dfs(pugi::xml_node node);

}  // namespace qor
