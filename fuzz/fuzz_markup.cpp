// Fuzzes the text markup: the input is the text of a dialogue box (markup tags, ruby, escapes, any characters),
// set on a text box with the check font as a line sets it, laid out horizontally and vertically, and appended to.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/ResourceMgrs/FontMgr/FontMgr.h"
#include "FuzzHarness.h"

namespace {

constexpr const char* kFontName = "KozMinPro-Light_0.otf";

// The text boxes of the run: one horizontal, one vertical, both with the check font.
struct Boxes {
  std::shared_ptr<qor::NTextbox> horizontal;
  std::shared_ptr<qor::NTextbox> vertical;
};

std::shared_ptr<qor::NTextbox> MakeBox(const wchar_t* name, bool vertical) {
  auto box = std::make_shared<qor::NTextbox>(qor::NType::textbox, name, 400, 200);
  qor::sTextbox& state = box->ChangeStateInPlace();
  if (!state.loadFontFromFile(L"fuzz.otf")) return nullptr;
  state.faceStyle.setCharSize(24);
  state.textVertical = vertical;
  state.textSpeed = 0;
  return box;
}

const Boxes& TheBoxes() {
  static const Boxes boxes = [] {
    corvane_fuzz::InstallEngineCore();
    if (!qor::CFontMgr::Exists()) qor::CFontMgr::CreateInstance();
    std::ifstream font(std::string(CORVANE_FUZZ_DATA_DIR) + "/" + kFontName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    corvane_fuzz::WriteScratchFile("Data/Fonts/fuzz.otf", bytes);
    return Boxes{MakeBox(L"fuzz_h", false), MakeBox(L"fuzz_v", true)};
  }();
  return boxes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Boxes& boxes = TheBoxes();
  if (!boxes.horizontal || !boxes.vertical) __builtin_trap();  // the font must load, or nothing is fuzzed
  const tstring text = corvane_fuzz::ToText(data, size);
  for (const std::shared_ptr<qor::NTextbox>& box : {boxes.horizontal, boxes.vertical}) {
    box->SetText(text, false);
    box->PushText(text, false, false);
    box->SetText(L"", false);
  }
  return 0;
}
