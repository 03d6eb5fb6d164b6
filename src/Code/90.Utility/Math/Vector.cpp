// XML reading and writing of the vector values: floats are read as double, integers as 64-bit,
// booleans as pugixml reads them; missing attributes give 0 (false).
#include "90.Utility/Math/Vector.h"

#include <pugixml.hpp>

#include "89.Misc/SavedNumbers.h"
#include "90.Utility/Log/Log.h"

namespace CoreMath {

namespace {

template <class T>
T ReadComponent(pugi::xml_attribute attribute) {
  if constexpr (std::is_same_v<T, bool>)
    return attribute.as_bool(false);
  else if constexpr (std::is_integral_v<T>)
    return static_cast<T>(NHelperXML::SavedLlong(attribute, 0));
  else
    return static_cast<T>(NHelperXML::SavedDouble(attribute, 0.0));
}

template <class T>
void WriteComponent(pugi::xml_node node, const char* name, T value) {
  if constexpr (std::is_floating_point_v<T>)
    NHelperXML::SetSavedNumber(node.append_attribute(name), value);
  else
    node.append_attribute(name).set_value(value);
}

}  // namespace

template <class T>
Vector2<T> Vector2<T>::CreateFromData(pugi::xml_node node) {
  Vector2 vector;
  vector.LoadFromData(node);
  return vector;
}

template <class T>
void Vector2<T>::LoadFromData(pugi::xml_node node) {
  TECORE_CHECK(!node.empty());
  if (node.empty()) return;
  x = ReadComponent<T>(node.attribute("x"));
  y = ReadComponent<T>(node.attribute("y"));
}

template <class T>
void Vector2<T>::SaveToData(pugi::xml_node node) const {
  WriteComponent(node, "x", x);
  WriteComponent(node, "y", y);
}

template <class T>
Vector3Of<T> Vector3Of<T>::CreateFromData(pugi::xml_node node) {
  Vector3Of vector;
  vector.LoadFromData(node);
  return vector;
}

template <class T>
void Vector3Of<T>::LoadFromData(pugi::xml_node node) {
  TECORE_CHECK(!node.empty());
  if (node.empty()) return;
  x = ReadComponent<T>(node.attribute("x"));
  y = ReadComponent<T>(node.attribute("y"));
  z = ReadComponent<T>(node.attribute("z"));
}

template <class T>
void Vector3Of<T>::SaveToData(pugi::xml_node node) const {
  WriteComponent(node, "x", x);
  WriteComponent(node, "y", y);
  WriteComponent(node, "z", z);
}

template struct Vector2<int>;
template struct Vector2<float>;
template struct Vector3Of<float>;
template struct Vector3Of<int>;
template struct Vector3Of<bool>;

}  // namespace CoreMath
