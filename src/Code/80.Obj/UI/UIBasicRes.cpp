// UIBasicRes's save element "UIBasicRes", written and read by the buttons and track bars.
#include <array>
#include <pugixml.hpp>

#include "00.Core/VNState/SysVars.h"
#include "89.Misc/Helper_xml.h"

namespace qor {

namespace {

// The seven names in their save order.
constexpr const char* kNames[] = {"image_untouched", "image_touched",     "image_clicked", "sound_touched",
                                  "sound_clicked",   "image_highlighted", "image_disabled"};

// Res is deduced as const when saving and as mutable when loading, so one list serves both
// directions. The order must match kNames, since index i pairs a name with a field. The array
// holds addresses inside res and must not outlive it.
template <class Res>
auto Fields(Res& res) {
  return std::array{&res.image_untouched, &res.image_touched,     &res.image_clicked, &res.sound_touched,
                    &res.sound_clicked,   &res.image_highlighted, &res.image_disabled};
}

}  // namespace

std::optional<UIBasicRes> UIBasicRes::CreateFromData(const pugi::xml_node& parent) {
  const pugi::xml_node node = parent.child("UIBasicRes");
  // A missing element gives no value, whereas a missing attribute only gives its field the
  // converted empty text.
  if (!node) return std::nullopt;
  UIBasicRes res;
  const auto fields = Fields(res);
  for (size_t i = 0; i < fields.size(); ++i) *fields[i] = NHelperXML::ToTString(node.attribute(kNames[i]).value());
  return res;
}

void UIBasicRes::SaveToData(pugi::xml_node& parent) const {
  pugi::xml_node node = parent.append_child("UIBasicRes");
  const auto fields = Fields(*this);
  // Every field is written, even an empty one.
  for (size_t i = 0; i < fields.size(); ++i)
    node.append_attribute(kNames[i]).set_value(NHelperXML::ToXmlText(*fields[i]).c_str());
}

}  // namespace qor
