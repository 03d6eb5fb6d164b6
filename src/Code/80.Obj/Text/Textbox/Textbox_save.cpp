// NTextbox's save element ("properties": the settings, wait icons, text-table cells, the glyph faces line by line
// and the ruby boxes) and its loader, used by the scene tree's save for text, text box and backlog boxes.
#include <pugixml.hpp>

#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Face/SavedFontPaths.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

namespace {

constexpr int kMaxRubyDepth = 4;

std::string CharsOf(const std::set<wchar_t>& chars) { return NHelper::ws2s(tstring(chars.begin(), chars.end())); }

void ReadChars(pugi::xml_attribute attribute, std::set<wchar_t>& chars) {
  for (const wchar_t c : NHelper::s2ws(attribute.as_string())) chars.insert(c);
}

void SaveIntPair(pugi::xml_node node, int x, int y) {
  node.append_attribute("x").set_value(x);
  node.append_attribute("y").set_value(y);
}

CoreMath::Vector2<int> ReadIntPair(pugi::xml_node node) {
  return {NHelperXML::SavedInt(node.attribute("x"), 0), NHelperXML::SavedInt(node.attribute("y"), 0)};
}

tstring IconFilename(const WaitIconInfo& info) {
  if (!info.icon) return {};
  const CSpriteAnimationCtrl* animation = info.icon->GetAbstractState().FindComponent<CSpriteAnimationCtrl>();
  return animation != nullptr ? animation->GetAnimName() : tstring{};
}

// Writes the object under the parent element as the scene saver writes every object.
void SaveObj(NObj& obj, pugi::xml_node parent) {
  if (CObjMgr::Exists()) CObjMgr::GetInstance().SaveObjToDataDFS(obj, parent);
}

std::shared_ptr<NTextbox> Failed(const char* check) {
  ReportFailedCheck(check, __FILE__, __LINE__, "CreateFromData");
  return nullptr;
}

}  // namespace

void NTextbox::SaveToData(pugi::xml_node obj_node) {
  NObj::SaveToData(obj_node);
  _states.DiscardFutureEntries();
  sTextbox& state = ChangeStateInPlace();
  const CFaceBuffer& style = state.faceStyle;
  pugi::xml_node props = obj_node.append_child("properties");
  props.append_attribute("width").set_value(state.width);
  props.append_attribute("height").set_value(state.height);
  props.append_attribute("fontName").set_value(NHelper::ws2s(state.GetFontName()).c_str());
  props.append_attribute("fontSize").set_value(style.getCharacterSize());
  props.append_attribute("textStyle").set_value(style.getStyle());
  props.append_attribute("textShadow").set_value(state.textShadow);
  props.append_attribute("textShadow:thickness").set_value(static_cast<int>(style.getOutlineThickness()));
  props.append_attribute("textVertical").set_value(state.textVertical);
  // Written only when set, so that a box without them saves as it always did; a save without them loads without.
  if (state.wordWrap) props.append_attribute("wordWrap").set_value(true);
  if (state.followSystemAuto) props.append_attribute("followSystemAuto").set_value(true);
  if (state.textSpeed) props.append_attribute("textSpeed").set_value(*state.textSpeed);
  props.append_attribute("textLineSize").set_value(state.getTextLineSize());
  props.append_attribute("textAlignment").set_value(state.textAlignment);
  props.append_attribute("textFlowStrength").set_value(state.textFlowStrength);
  props.append_attribute("auto_indent_chars").set_value(CharsOf(state.auto_indent_chars).c_str());
  props.append_attribute("auto_indent_offset").set_value(state.auto_indent_offset);
  props.append_attribute("auto_indent_offset_extra").set_value(state.auto_indent_offset_extra);
  props.append_attribute("disallow_start_chars").set_value(CharsOf(state.disallow_start_chars).c_str());
  props.append_attribute("disallow_end_chars").set_value(CharsOf(state.disallow_end_chars).c_str());
  props.append_attribute("read_transition_dest_alpha").set_value(state.read_transition_dest_alpha);
  props.append_attribute("read_transition_ms").set_value(state.read_transition_ms);
  props.append_attribute("text").set_value(NHelper::ws2s(state.text).c_str());

  style.getFillColor().SaveToData(props.append_child("fill_colour"));
  style.getOutlineColor().SaveToData(props.append_child("textShadow"));
  SaveIntPair(props.append_child("textShadow_offset"), style.getShadowOffset().x, style.getShadowOffset().y);
  SaveIntPair(props.append_child("extra_spacing"), state.extra_spacing.x, state.extra_spacing.y);
  pugi::xml_node tables = props.append_child("table_text_infos");
  for (const TableTextInfo& info : state.table_text_infos) {
    pugi::xml_node node = tables.append_child("TableTextInfo");
    node.append_attribute("filepath_from_qor_top").set_value(NHelper::ws2s(info.filepath_from_qor_top).c_str());
    node.append_attribute("row_number").set_value(info.row_number);
  }
  pugi::xml_node icons = props.append_child("waitIcons");
  for (const WaitIconInfo& info : state.waitIcons) {
    pugi::xml_node node = icons.append_child("iconInfo");
    node.append_attribute("position_type").set_value(info.position_type);
    node.append_attribute("filename").set_value(NHelper::ws2s(IconFilename(info)).c_str());
    info.offset.SaveToData(node.append_child("offset"));
  }

  // The backlog's formatting box is refilled line by line; its glyphs are not kept.
  if (GetNType() == NType::sysBacklogTextbox) return;
  pugi::xml_node text = props.append_child("text");
  for (const sTextbox::Line& line : state.lines) {
    pugi::xml_node line_node = text.append_child("line");
    for (const std::shared_ptr<NFace>& face : line)
      if (face) SaveObj(*face, line_node);
  }
  pugi::xml_node ruby = props.append_child("ruby");
  for (const auto& [start_idx, info] : state.rubyTexts) {
    pugi::xml_node node = ruby.append_child("rubyText");
    node.append_attribute("word").set_value(NHelper::ws2s(info.word).c_str());
    node.append_attribute("ruby").set_value(NHelper::ws2s(info.ruby).c_str());
    node.append_attribute("start_idx").set_value(info.start_idx);
    node.append_attribute("end_idx").set_value(info.end_idx);
    if (info.absolute_offset) node.append_attribute("absolute_offset").set_value(*info.absolute_offset);
    if (info.ruby_textbox) SaveObj(*info.ruby_textbox, node);
  }
}

std::shared_ptr<NTextbox> NTextbox::CreateFromData(pugi::xml_node obj_node) { return CreateFromData(obj_node, 0); }

std::shared_ptr<NTextbox> NTextbox::CreateFromData(pugi::xml_node obj_node, int ruby_depth) {
  if (!obj_node) return Failed("obj_node");
  // Ruby boxes carry no ruby of their own; a save nested deeper than this is a damaged one.
  if (ruby_depth > kMaxRubyDepth) return Failed("ruby_depth <= kMaxRubyDepth");
  auto obj =
      std::make_shared<NTextbox>(NType::undefined, NHelper::s2ws(obj_node.attribute("name").as_string()), -1, -1);
  if (!obj->InitFromData(obj_node)) return Failed("obj->InitFromData(obj_node)");
  sTextbox& state = obj->ChangeStateInPlace();
  const pugi::xml_node props = obj_node.child("properties");
  state.SetSize(NHelperXML::SavedInt(props.attribute("width"), 0), NHelperXML::SavedInt(props.attribute("height"), 0));
  // The saved path starts from the project top; the stream manager keeps it inside the game's folders.
  if (!state.loadFontFromFile(NHelper::s2ws(props.attribute("fontName").as_string())))
    return Failed("state.loadFontFromFile(fontName)");

  // A size of 0 is refused by the face style with its own log line.
  state.faceStyle.setCharSize(NHelperXML::SavedInt(props.attribute("fontSize"), 0));
  state.faceStyle.setTextStyle(NHelperXML::SavedInt(props.attribute("textStyle"), 0));
  state.textVertical = props.attribute("textVertical").as_bool(false);
  // Breaking between words is the box's layout as much as its font: a game read in English keeps it after a load.
  state.wordWrap = props.attribute("wordWrap").as_bool(false);
  // So is the speed it follows: a box set to the auto reading speed does not fall back to the text speed.
  state.followSystemAuto = props.attribute("followSystemAuto").as_bool(false);
  if (const pugi::xml_node fill = props.child("fill_colour")) state.faceStyle.setFillColor(CoreMath::Colour(fill));
  CoreMath::Colour shadow_colour = state.faceStyle.getOutlineColor();
  if (const pugi::xml_node colour = props.child("textShadow")) shadow_colour = CoreMath::Colour(colour);
  state.SetTextShadow(NHelperXML::SavedInt(props.attribute("textShadow"), 0),
                      NHelperXML::SavedInt(props.attribute("textShadow:thickness"), 0),
                      ReadIntPair(props.child("textShadow_offset")), shadow_colour);

  if (const pugi::xml_attribute speed = props.attribute("textSpeed")) state.textSpeed = NHelperXML::SavedInt(speed, 0);
  state.textLineSize = NHelperXML::SavedInt(props.attribute("textLineSize"), 0);
  state.textAlignment = NHelperXML::SavedInt(props.attribute("textAlignment"), 0);
  state.textFlowStrength = NHelperXML::SavedInt(props.attribute("textFlowStrength"), 0);
  ReadChars(props.attribute("auto_indent_chars"), state.auto_indent_chars);
  ReadChars(props.attribute("disallow_start_chars"), state.disallow_start_chars);
  ReadChars(props.attribute("disallow_end_chars"), state.disallow_end_chars);
  state.auto_indent_offset = NHelperXML::SavedInt(props.attribute("auto_indent_offset"), 0);
  state.auto_indent_offset_extra = NHelperXML::SavedInt(props.attribute("auto_indent_offset_extra"), 0);
  state.extra_spacing = ReadIntPair(props.child("extra_spacing"));
  state.read_transition_dest_alpha = NHelperXML::SavedInt(props.attribute("read_transition_dest_alpha"), 0);
  state.read_transition_ms = NHelperXML::SavedInt(props.attribute("read_transition_ms"), 0);

  for (const pugi::xml_node node : props.child("table_text_infos").children())
    state.table_text_infos.push_back({NHelper::s2ws(node.attribute("filepath_from_qor_top").as_string()),
                                      NHelperXML::SavedInt(node.attribute("row_number"), 0)});

  int index = 0;
  for (const pugi::xml_node node : props.child("waitIcons").children()) {
    if (std::string_view(node.name()) != "iconInfo") return Failed("name == L\"iconInfo\"");
    // A slot whose image is gone stays empty; the box still loads.
    const pugi::xml_node offset = node.child("offset");
    state.SetWaitIcon(index++, NHelperXML::SavedInt(node.attribute("position_type"), 0),
                      NHelper::s2ws(node.attribute("filename").as_string()),
                      offset ? CoreMath::Vector2<float>::CreateFromData(offset) : CoreMath::Vector2<float>{});
  }

  state.ClearText();
  SavedFontPaths font_paths;
  for (const pugi::xml_node line : props.child("text").children()) {
    state.lines.emplace_back();
    for (const pugi::xml_node face_node : line.children()) {
      std::shared_ptr<NFace> face = NFace::CreateFromData(face_node, font_paths);
      if (!face) return Failed("face");
      state.AddFace(std::move(face));
    }
  }
  obj->FinishTextDisplay();

  state.rubyTexts.clear();
  for (const pugi::xml_node node : props.child("ruby").children()) {
    const pugi::xml_node ruby_node = node.child("obj");
    if (ruby_node.empty()) return Failed("!rubyTextboxNode.empty()");
    RubyText info;
    info.ruby_textbox = CreateFromData(ruby_node, ruby_depth + 1);
    if (!info.ruby_textbox) return Failed("info.ruby_textbox");
    info.word = NHelper::s2ws(node.attribute("word").as_string());
    info.ruby = NHelper::s2ws(node.attribute("ruby").as_string());
    info.start_idx = NHelperXML::SavedInt(node.attribute("start_idx"), 0);
    info.end_idx = NHelperXML::SavedInt(node.attribute("end_idx"), 0);
    if (const pugi::xml_attribute offset = node.attribute("absolute_offset"))
      info.absolute_offset = NHelperXML::SavedInt(offset, 0);
    state.rubyTexts.emplace(info.start_idx, std::move(info));
  }
  // Aligned once the ruby boxes are back, so that they follow their base words as they did when saved.
  obj->SetTextAlignment(state.textAlignment);
  return obj;
}

}  // namespace qor
