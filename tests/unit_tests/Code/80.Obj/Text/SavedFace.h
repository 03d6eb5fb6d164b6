// A glyph face's saved element as text (its type, screen space, components and glyph properties), for checks
// that compare two faces as a save file would see them.
#pragma once

#include <pugixml.hpp>
#include <sstream>
#include <string>

#include "80.Obj/Text/Face/Face.h"

namespace text_checks {

inline std::string SavedFace(qor::NFace& face) {
  pugi::xml_document doc;
  face.SaveToData(doc.append_child("obj"));
  std::ostringstream text;
  doc.print(text);
  return text.str();
}

}  // namespace text_checks
