// Fuzzes font loading: the input is a font file, loaded as the font pool loads one, then asked for glyphs (plain,
// bold, outlined, vertical forms) of a few characters at a few sizes, kerning and line metrics.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  corvane_fuzz::InstallBaseManagers();
  qor::Font font;
  if (!font.loadFromStream(
          std::make_shared<NStream>(L"/Fonts/fuzz.otf", std::string(corvane_fuzz::ToBytes(data, size)))))
    return 0;
  constexpr uint32_t kCharacters[] = {U'A', U'g', U'あ', U'、', U'ー', U'「', 0x1F600};
  for (const unsigned int character_size : {1u, 13u, 48u}) {
    for (const uint32_t c : kCharacters) {
      font.getGlyph(c, character_size, false, 0.0f);
      font.getGlyph(c, character_size, true, 1.5f);
      if (font.hasVerticalForm(c)) font.getGlyph(c, character_size, false, 0.0f, true);
      font.getKerning(U'A', c, character_size);
    }
    font.getLineSpacing(character_size);
    font.getUnderlinePosition(character_size);
    font.getUnderlineThickness(character_size);
  }
  return 0;
}
