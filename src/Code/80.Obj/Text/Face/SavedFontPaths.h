// SavedFontPaths: the project paths of the font names a text box's saved faces give ("fontFilename"), worked out
// once for a run of faces that repeat a name, as a loaded box's faces nearly all do.
#pragma once

#include <string>
#include <string_view>

#include "Common.h"

namespace qor {

class SavedFontPaths {
 public:
  // The path NHelper::GetFilepathFromValue gives for "Fonts/" and the name (a saved value: nothing in it is
  // expanded, so a name that holds "{{" names that file). It is the last name's path again
  // when the name repeats the last one and that one's path was quiet to work out: nothing logged (a path that names
  // a content folder, not refused). In the checking mode
  // (CRenderMgr::check_unchanged_frames) a path given again is also worked out plainly; a difference is a frame-check
  // report and the plain path is the one given.
  const tstring& PathOf(std::string_view saved_name);

  // Replaces the path kept for the last name, so that a check can prove the checking mode sees a wrong one.
  void ReplaceKeptPathForCheck(tstring path) { _path = std::move(path); }

 private:
  static tstring PlainPathOf(std::string_view saved_name);

  std::string _name;
  tstring _path;
  bool _reusable = false;
};

}  // namespace qor
