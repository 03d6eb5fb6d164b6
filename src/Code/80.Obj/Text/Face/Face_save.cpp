// NFace's save element ("properties" with the character, font, style, colours and read transition) and its
// loader; used by the text box's save data, one element per laid-out glyph.
#include <pugixml.hpp>

#include "80.Obj/00/ObjFromData.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Face/SavedFontPaths.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

// Writes a laid-out glyph to XML and builds it back from there. Saving lets the base object write
// its part first, then adds a "properties" child holding the glyph buffer and the read transition.
// Loading creates the object from the same node, makes sure it has a transform, resolves the font,
// and only then fills the buffer from "properties". The attribute and element names are the
// contract between the two halves, so a name changed in one must change in the other.
void NFace::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  pugi::xml_node props = obj_node.append_child("properties");
  // A wide character is a whole code point here; one that is not a valid one (a lone surrogate) is written as
  // the replacement character rather than dropping the face.
  props.append_attribute("char").set_value(NHelper::ws2s(tstring(1, _buffer.getChar())).c_str());
  const std::shared_ptr<Font>& font = _buffer.getFont();
  props.append_attribute("fontFilename").set_value(font ? font->getFilepathFromQorRoot().c_str() : "");
  _buffer.getBasePos().SaveToData(props.append_child("basepos"));
  props.append_attribute("_auto_indent_offset").set_value(_buffer.getAutoIndentOffset());
  props.append_attribute("fontSize").set_value(static_cast<unsigned>(_buffer.getCharacterSize()));
  props.append_attribute("textStyle").set_value(_buffer.getStyle());
  // Written only when true; the loader takes a missing attribute as false.
  if (_buffer.isVerticalForm()) props.append_attribute("verticalForm").set_value(true);
  _buffer.getFillColor().SaveToData(props.append_child("getFillColor"));
  props.append_attribute("outline:thickness").set_value(_buffer.getOutlineThickness());
  _buffer.getOutlineColor().SaveToData(props.append_child("getOutlineColor"));
  // The three attributes are written together or not at all, and the loader takes the presence of
  // dest_alpha as the sign that there was a transition.
  if (_read_transition) {
    props.append_attribute("_read_transition.dest_alpha").set_value(_read_transition->dest_alpha);
    props.append_attribute("_read_transition.transition_ms").set_value(_read_transition->transition_ms);
    props.append_attribute("_read_transition.time_passed_ms").set_value(_read_transition->time_passed_ms);
  }
  props.append_attribute("_started_read_transition").set_value(_started_read_transition);
}

// The path keeper lives for this one call, so nothing is reused between faces. To load a run of
// faces, pass one shared keeper to the other overload.
std::shared_ptr<NFace> NFace::CreateFromData(pugi::xml_node obj_node) {
  SavedFontPaths font_paths;
  return CreateFromData(obj_node, font_paths);
}

std::shared_ptr<NFace> NFace::CreateFromData(pugi::xml_node obj_node, SavedFontPaths& font_paths) {
  std::shared_ptr<NFace> obj = ObjFromData(obj_node, [](const tstring&) { return std::make_shared<NFace>(); });
  if (!obj) return nullptr;
  const pugi::xml_node props = obj_node.child("properties");
  // The saved components may already include a transform; one is added only when none is found, so
  // _transform is not left null.
  obj->_transform = obj->FindComponent<CTransform>();
  if (obj->_transform == nullptr) obj->_transform = &obj->AddComponent<CTransform>();

  // The saved path names the top folder "Fonts/" itself; the stream manager keeps it inside the game's folders.
  const tstring& path = font_paths.PathOf(props.attribute("fontFilename").as_string());
  std::shared_ptr<Font> font;
  if (CFontMgr::Exists()) font = CFontMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  // A missing font manager ends here too, as font then stays null. The half-built object is
  // released on return, and the caller must handle the null.
  if (!font) {
    ReportFailedCheck("pFont", __FILE__, __LINE__, "CreateFromData");
    return nullptr;
  }

  CFaceBuffer& buffer = obj->_buffer;
  buffer.setFont(std::move(font));
  const tstring character = NHelper::s2ws(props.attribute("char").as_string());
  // Only the first character counts. A saved NUL comes back through the empty case, because
  // c_str() ends the written value at it.
  buffer.setChar(character.empty() ? L'\0' : character.front());
  buffer.setCharSize(static_cast<int32_t>(NHelperXML::SavedUint(props.attribute("fontSize"), 0)));
  buffer.setTextStyle(static_cast<int32_t>(NHelperXML::SavedUint(props.attribute("textStyle"), 0)));
  buffer.setVerticalForm(props.attribute("verticalForm").as_bool(false));
  // Without the element the buffer keeps the position it was constructed with; the two colours
  // below work the same way.
  if (const pugi::xml_node basepos = props.child("basepos"))
    buffer.setBasePos(CoreMath::Vector2<float>::CreateFromData(basepos));
  buffer.setAutoIndentOffset(NHelperXML::SavedInt(props.attribute("_auto_indent_offset"), 0));
  if (const pugi::xml_node fill = props.child("getFillColor")) buffer.setFillColor(CoreMath::Colour(fill));
  buffer.setOutlineThickness(NHelperXML::SavedFloat(props.attribute("outline:thickness"), 0.0f));
  if (const pugi::xml_node outline = props.child("getOutlineColor")) buffer.setOutlineColor(CoreMath::Colour(outline));

  // This tests that the attribute exists, not its value: a saved dest_alpha of "0" still restores
  // a transition, with missing times read as 0.
  if (const pugi::xml_attribute dest_alpha = props.attribute("_read_transition.dest_alpha"))
    obj->_read_transition =
        ReadTransition{NHelperXML::SavedInt(dest_alpha),
                       NHelperXML::SavedFloat(props.attribute("_read_transition.transition_ms"), 0.0f),
                       NHelperXML::SavedFloat(props.attribute("_read_transition.time_passed_ms"), 0.0f)};
  obj->_started_read_transition = props.attribute("_started_read_transition").as_bool(false);
  return obj;
}

}  // namespace qor
