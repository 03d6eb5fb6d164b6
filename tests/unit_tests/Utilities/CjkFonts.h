// The four CJK fonts Debian gives that the vertical-text checks draw with, as the test data holds them and under
// the names a game's Fonts/ folder gets them.
#pragma once

namespace corvane_test {

struct FontFile {
  const char* name;
  const char* source;  // in tests/data/test_data
  const char* file;    // in the game's Fonts/
};

inline constexpr FontFile kCjkFonts[] = {
    {"Noto Sans CJK", "NotoSansCJKjp-Regular.ttf", "NotoSans.ttf"},
    {"Noto Serif CJK", "KozMinPro-Light_0.otf", "NotoSerif.otf"},
    {"DroidSansFallbackFull", "DroidSansFallback_vert.ttf", "Droid.ttf"},
    {"Motoya L Cedar", "MotoyaLCedar_vert.ttf", "Motoya.ttf"},
};

}  // namespace corvane_test
