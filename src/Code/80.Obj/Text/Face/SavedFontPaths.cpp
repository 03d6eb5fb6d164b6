// SavedFontPaths: a saved face's font name turned into its project path, once for a run of faces of one font.
#include "80.Obj/Text/Face/SavedFontPaths.h"

#include <fmt/format.h>

#include "88.Managers/RenderMgr/RenderMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"

namespace qor {

tstring SavedFontPaths::PlainPathOf(std::string_view saved_name) {
  return NHelper::GetFilepathFromValue(L"Fonts/", NHelper::s2ws(saved_name));
}

const tstring& SavedFontPaths::PathOf(std::string_view saved_name) {
  if (_reusable && saved_name == _name) {
    if (CRenderMgr::check_unchanged_frames) {
      tstring plain = PlainPathOf(saved_name);
      if (plain != _path) {
        CRenderMgr::ReportFrameCheck(
            fmt::format("font path check: the saved font name '{}' was given the path '{}' of the face before it; "
                        "worked out plainly it gives '{}'",
                        saved_name, NHelper::ws2s(_path), NHelper::ws2s(plain)));
        _path = std::move(plain);
      }
    }
    return _path;
  }
  _name.assign(saved_name);
  _path = PlainPathOf(saved_name);
  // Only a path that logged nothing on its way may stand for the next face's: an empty name, a refused path and
  // a rooted path outside the content folders each log a line. A saved name is a value: brackets in it are part of
  // the file's name and change nothing.
  _reusable = !_path.empty() && NHelper::HasContentFolderTop(_path);
  return _path;
}

}  // namespace qor
