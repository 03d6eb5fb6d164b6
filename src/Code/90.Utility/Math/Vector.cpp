// XML reading and writing of the vector values: floats are read as double, integers as 64-bit,
// booleans as pugixml reads them; missing attributes give 0 (false).
#include "90.Utility/Math/Vector.h"

#include <pugixml.hpp>

#include "90.Utility/Log/Log.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace CoreMath {

namespace {

template <class T>
T ReadComponent(pugi::xml_attribute attribute) {
  // bool must be tested first because it also counts as an integral type; otherwise it would be
  // read as a number. Other integers are read as 64-bit and then narrowed by the cast.
  if constexpr (std::is_same_v<T, bool>)
    return attribute.as_bool(false);
  else if constexpr (std::is_integral_v<T>)
    return static_cast<T>(NHelperXML::SavedLlong(attribute, 0));
  else
    return static_cast<T>(NHelperXML::SavedDouble(attribute, 0.0));
}

// The first attribute of each axis name, as a look-up by name finds it, in one pass over the element's attributes.
struct Axes {
  pugi::xml_attribute x;
  pugi::xml_attribute y;
  pugi::xml_attribute z;
};
// An axis without an attribute stays an empty handle, which ReadComponent turns into its default.
Axes AxesOf(pugi::xml_node node) {
  Axes found;
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    const char* name = attribute.name();
    // Only one-character names pass. Testing the first character before the second keeps the read
    // inside an empty name.
    if (name[0] == '\0' || name[1] != '\0') continue;
    pugi::xml_attribute* axis = nullptr;
    switch (name[0]) {
      case 'x':
        axis = &found.x;
        break;
      case 'y':
        axis = &found.y;
        break;
      case 'z':
        axis = &found.z;
        break;
      default:
        continue;
    }
    // An empty handle tests false, so only the first match is stored: with x="1" followed by x="2"
    // the result is 1.
    if (!*axis) *axis = attribute;
  }
  return found;
}

template <class T>
void WriteComponent(pugi::xml_node node, const char* name, T value) {
  // Floating-point values go through the helper that belongs with the reading side; int and bool
  // use pugixml's own set_value.
  if constexpr (std::is_floating_point_v<T>)
    NHelperXML::SetSavedNumber(node.append_attribute(name), value);
  else
    node.append_attribute(name).set_value(value);
}

}  // namespace

template <class T>
Vector2<T> Vector2<T>::CreateFromData(pugi::xml_node node) {
  Vector2 vector;
  // For an empty element the load returns early, and the zeros from the default constructor are
  // what the caller gets.
  vector.LoadFromData(node);
  return vector;
}

template <class T>
void Vector2<T>::LoadFromData(pugi::xml_node node) {
  TECORE_CHECK(!node.empty());
  if (node.empty()) return;
  const Axes axes = AxesOf(node);
  x = ReadComponent<T>(axes.x);
  y = ReadComponent<T>(axes.y);
}

// Attributes are appended, not replaced. Saving twice into one element leaves two "x" attributes,
// and a later load takes the first, older one, so each save needs an element without them.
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
  // One pass serves all three components, and the attributes may stand in any order.
  const Axes axes = AxesOf(node);
  x = ReadComponent<T>(axes.x);
  y = ReadComponent<T>(axes.y);
  z = ReadComponent<T>(axes.z);
}

template <class T>
void Vector3Of<T>::SaveToData(pugi::xml_node node) const {
  WriteComponent(node, "x", x);
  WriteComponent(node, "y", y);
  WriteComponent(node, "z", z);
}

// The XML members are defined only in this file, so each element type that uses them needs a line
// here; without it their calls do not link. These lines must follow the definitions above.
template struct Vector2<int>;
template struct Vector2<float>;
template struct Vector3Of<float>;
template struct Vector3Of<int>;
template struct Vector3Of<bool>;

}  // namespace CoreMath
