// ForRunLoops: the passes of `forRun` lines still to run while the game is played. Each script keeps the loops it
// read (Parser::for_run_loops, saved with it); the passes run where the line's start stands in the core's event
// queue, a frame's reading budget at a time, and while passes are left after that the frame is held: the frames
// that follow run nothing but them, so that the loop gives what running it in one frame gives. Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "Common.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

class Parser;

namespace ForRunLoops {

// The largest number a forRun line can hold at either end of its range (a number token has at most 8 digits); a
// saved loop beyond it is damaged.
constexpr int64_t kLargestNumber = 99'999'999;

// One forRun line's passes still to run: the numbers `next` to `last`, each written into the line's pattern.
struct Loop {
  tstring pattern;
  int64_t next = 0;
  int64_t last = 0;
};

// Runs one pass: the pattern with the number in every field, read as a line of the script.
void RunPass(const tstring& pattern, int64_t number, int32_t parser_unique_id);
// The loop's passes are work the script waits for: it reads on once they have run. Queued behind the loops of every
// script already queued; a loop given by a pass joins the loops running now.
void Queue(Parser& parser, Loop loop);
// A script on the stack has passes left.
bool AnyLeft();
// The passes left over all scripts.
int64_t PassesLeft();
// Runs passes, each script's loops in order and the scripts in stack order, until none is left or the frame's
// reading budget is used (one pass at least). Stops after a pass that loaded a game. Whether a pass ran.
bool Run();
// Drops every loop whose line `keep` refuses, handing its line and passes left to `dropped` (the close's account).
void DropLoops(const std::function<bool(const tstring& pattern)>& keep,
               const std::function<void(const tstring& pattern, int64_t passes)>& dropped);

// A script's loops in its saved `Parser` element, and back; false when a saved loop is damaged (its numbers are no
// whole numbers in order within kLargestNumber either way).
void SaveToData(const std::deque<Loop>& loops, pugi::xml_node parser_node);
bool LoadFromData(pugi::xml_node parser_node, std::deque<Loop>& loops);

}  // namespace ForRunLoops

}  // namespace qor
