// PictureNotes: what follows a message about a sprite's picture in the same log line, for the game's author: the
// line that asked for the picture (when a line runs) and what to do about it.
#pragma once

#include "90.Utility/Math/Vector.h"
#include "Common.h"

namespace qor::SpriteAnimationDetail {

// After the message of a missing picture (its path from the game's top): the line and the file to add.
tstring MissingPictureNote(const tstring& path_from_top);
// After the message of a picture refused for its size: the line, and the rule with the size to draw it at.
tstring SizeRuleNote(const tstring& name, CoreMath::Vector2<int> shown);

}  // namespace qor::SpriteAnimationDetail
