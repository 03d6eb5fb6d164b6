// qor::Parser: one running script: its text, the line it has read to, its reading state, its per-line values
// and local variables. Held by the parser stack (CParserMgr), read by its reading loop, moved by the jumps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <unordered_set>
#include <vector>

#include "88.Managers/CommandMgr/CommandResult.h"
#include "88.Managers/ParserMgr/ForRunLoops.h"
#include "88.Managers/ParserMgr/Parser/LineMarks.h"
#include "88.Managers/ParserMgr/Parser/ScriptText.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "90.Utility/LineTrackVar/LineTrackVar.h"
#include "Common.h"

namespace ParseHandler {
class LineStateWords;
}  // namespace ParseHandler

namespace pugi {
class xml_node;
}  // namespace pugi

class NStream;

namespace qor {

// A parser's reading state; the numbers are stored in save data. Only PARSE_CONT reads, PARSE_SCRIPT_FIN is final.
enum class ParserState : uint8_t {
  FORBID_READ = 0,
  PARSE_CONT = 1,
  PARSE_FIN = 2,
  PARSE_SCRIPT_FIN = 3,
  WAIT_TIME = 4,
  TRY_WAIT_CMDFIN = 5,
  WAIT_CMDFIN = 6,
  WAIT_BTNSEL = 7,
  WAIT_TWEEN_FINISH = 8,
  WAIT_OBJECT_DESTRUCTION = 9,
  WAIT_MSGBOXSEL = 10,
  WAIT_TEXTDISPLAYFIN = 11,
  WAIT_MOVIEFIN = 12,
  WAIT_MOVIEFIN_FREE = 13,
  WAIT_TEXTINPUT = 14,
  WAIT_CORE_UPDATE = 15,
  WAIT_ASYNC_RESOURCE_FETCH = 16,
  WAIT_THREADED_RESOURCE_FETCH = 17,
  WAIT_PREVENTCONTINUEREAD = 18,
  WAIT_PARSE_EVENT = 19,
  WAIT_HIGHER_SCRIPT_FIN = 20,
  PARALLEL_SCRIPT_YIELD = 21,
  ENGINE_STATE_YIELD = 22,
};

// The enumerator's name, or "INVALID: {}" with the number.
tstring GetParserStateString(ParserState state);

// The kind of script a parser runs; the numbers are stored in save data. 0: not set yet.
enum class ScriptType : uint8_t {
  NONE = 0,
  MAIN_STACK_BASE_SCRIPT = 1,
  MAIN_STACK_SCRIPT = 2,
  MAIN_STACK_CHAINED_SCRIPT = 3,
  PARALLEL_SCRIPT = 4,
};

class Parser {
 public:
  // The script's local variables (range TEMP_LOCAL).
  using Vars = VNVarTable;

  struct Data {
    // The bookmark the script was started at.
    tstring starting_point;
    LineTrackVar<bool> using_macros{true};
    // Position on the parser stack (0: the main parser).
    int32_t idx = -1;
    int32_t unique_id = -1;
    // The line read last (0 before the first read).
    int32_t readlineno = 0;
    // Stretches of lines already read: first line -> last line.
    std::map<int32_t, int32_t> readline_tracker;
    // The parser that started this one (stacked scripts).
    int32_t source_script_id = -1;
    // Stacked scripts this parser waits for; it does not read while any runs.
    std::unordered_set<int32_t> waiting_for_branch_script_ids;
  };

  explicit Parser(tstring custom_id);
  ~Parser();
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // Loads "/"+filepath through the stream manager; empty when the file is missing or its text would pass the
  // script-values total (refused before it is decoded).
  static std::shared_ptr<Parser> Create(const tstring& custom_id, const tstring& filepath, ScriptType type);
  // A parser over the given text, in PARSE_FIN; empty when the text stream is not usable or the text would pass the
  // script-values total.
  static std::shared_ptr<Parser> CreateWithContent(const tstring& custom_id, const tstring& text, ScriptType type);

  // Appends this parser's `Parser` element (position, state, waits, local variables) to the `Parsers` node; false
  // when a local variable could not be written.
  bool SaveToData(pugi::xml_node parsers_node);
  // Loads the saved script again and walks it to the saved line; empty when the element is damaged or the script
  // cannot be loaded.
  static std::shared_ptr<Parser> CreateFromData(pugi::xml_node parser_node);

  // Replaces the script (the script jump): new id and path, read position at the start. A text that would pass the
  // script-values total is refused (one line) and the script stays as it was.
  void setScriptText(const tstring& filepath, const tstring& text);
  // Refused (with a warning) once the parser is in PARSE_SCRIPT_FIN.
  void setParserState(ParserState state);
  ParserState getParserState() const { return _parser_state; }
  // A timed wait; only in gameplay mode, for ms >= 0 and while text is not being skipped.
  void SetWaitTime(int ms);

  // Moves the parser so that its next read returns line `num`; false only for a negative number. In gameplay mode
  // the walk notes line marks as it passes them and starts at the last one before the line; the checking mode
  // walks from line 1 as well and reports a difference (the plain walk's result is kept).
  bool GotoLine(int num);
  // GotoLine with numbers below 1 taken as 1.
  bool GotoLineSafe(int num);
  // Takes the line marks of a parser of the same script holding the same text (a parser made again from a save
  // beside the running one); false, with nothing taken, when the other has none or its text differs.
  bool TakeLineMarksOf(const Parser& other);
  // The marks of the current text (a test makes them lie to prove the checking mode).
  ScriptLineMarks& LineMarks() { return _line_marks; }
  // Stands the parser on the first bookmark line of that name; when there is none, false and the parser is
  // back on its line. Both rebuild the comment-block and text-mode states of the lines passed over.
  bool GotoBookmark(const tstring& bookmark);
  // Replaces the script by the file (and goes to the bookmark when one is given); false when the file cannot
  // be read (nothing changes) or the bookmark is missing (the parser stands before the new script's line 1).
  bool GoToScript(const tstring& dest_script, const tstring& dest_bookmark);
  // Binds the argument expressions to the parameter names of the bookmark line the parser stands on, as
  // local variables; false at the first name that cannot be bound (those before it stay bound).
  bool PushScriptVarValues(const std::vector<tstring>& args);

  // The read tracker's record of the lines read in the current script, kept per script in the `ReadTracker`
  // element of the global save file. Save: true outside gameplay mode (nothing saved), false for a parser other
  // than the main one. Load: replaces the ranges with the stored ones; false when the file or the script's
  // element is missing (the ranges are then empty).
  bool SaveCurReadlineTracker();
  bool LoadCurReadlineTracker();

  // Reads lines until the parser must stop (destination -1) or until the destination line has run.
  bool ReadScript(int destination_line_number = -1);
  // The per-frame step: releases waits that have ended and lets a parser in PARSE_CONT read.
  void Continue();
  // True when the line loop must stop before the next line.
  bool ReadScriptBreak();
  // The line loop of ReadScript.
  void ReadScript_Parse();

  // The read tracker's step at the current line (main parser, gameplay mode): decides whether the line was read
  // before, sets the text-read method and the skip variable from that, and records the line.
  void CheckReadlineSkipState();
  // Whether the line counts as read by these ranges: inside a range, or at its end when the next range starts
  // right after it.
  static bool IsLineRead(const std::map<int32_t, int32_t>& tracker, int32_t line);

  bool IsParsingScenario();
  // The script text has been read to its end.
  bool IsAtEndOfScript() const { return _script.eof(); }

  Data& GetData() { return _data; }
  const Data& GetData() const { return _data; }
  const tstring& GetCustomId() const { return _custom_id; }
  const tstring& getCurScriptFilepath() const { return _filepath_from_qor_top; }
  const tstring& GetCurLine() const { return _cur_line; }
  ScriptType GetScriptType() const { return _script_type; }
  // How the parser reads from now on (the `scriptReadType` command).
  void SetScriptType(ScriptType type) { _script_type = type; }
  bool IsMainParser() const { return _data.idx == 0; }

  int32_t _readDestLine = 0;
  LineTrackVar<CommandResult> _previous_command_result{CommandResult::success};
  LineTrackVar<bool> parsing_scenario{false};
  LineTrackVar<tstring> wait_btn_prefix;
  LineTrackVar<std::unordered_set<tstring>> _wait_obj_names;
  LineTrackVar<Vars> _vars;
  // The passes of the forRun lines this script read that are still to run, in order: work it waits for (it reads on,
  // and ends, once they have run). Saved with it.
  std::deque<ForRunLoops::Loop> for_run_loops;

 private:
  // Warns when the text stream carries an error flag; true when it is usable.
  bool CheckStreamUsable() const;
  // Takes the text as the script, counted against the script-values total for as long as the parser holds it (four
  // bytes a character); false, with one line and nothing changed, when it would pass the total.
  bool TakeScriptText(const tstring& path, const tstring& text);
  // Whether the file's text, decoded, would stay within the script-values total (counted from its bytes, before the
  // decoding takes memory); one line when not.
  static bool FitsBeforeDecoding(const tstring& path, const NStream& stream);
  // The script was replaced since `generation` by one with another path.
  bool ScriptReplacedSince(uint32_t generation) const;
  // Why the line loop stops: not at all, for a reason no state overrides, or because of the state.
  enum class BreakReason { none, hard, state };
  BreakReason ReadScriptBreakReason();
  // Reads the next line into the current line text.
  void ReadNextLine();
  // Back to the start of the text, before line 1.
  void Rewind();
  // GotoLine's walk, from the last line mark before the line when `from_mark` and one is there; true when it
  // started at a mark.
  bool WalkToLine(int num, bool from_mark);
  // The checking mode's walk from line 1 after a walk from a mark, compared with where that one stood.
  void CheckWalkFromMark(int num);
  // Notes the state after the line just read as a line mark when one is due there.
  void NoteLineMark();
  // A passed-over line's comment-block and text-mode states, as reading it leaves them. True when the line may
  // be a bookmark line (outside both, and not a plain command line); `tokens` then holds its tokens.
  bool ScanLineStates(const ParseHandler::LineStateWords& words, std::vector<tstring>& tokens);
  // At the end of the script while text mode is still on: tells the author once, with the line where the
  // unclosed text block began.
  void ReportUnclosedTextBlock();
  // Logs a jump's missing bookmark after moving back to the jump's line.
  void ReportMissingBookmark(const tstring& bookmark, int32_t jump_line);
  // The line where the text block still open at the end of the text began (0: none is open).
  int32_t FindUnclosedTextBlockLine() const;
  // Gives up the rest of the frame (sets the yield state) once a line has run and the frame's budget is used.
  // When a read's share of the frame is used up, on the line clock: asked for at the first line that may yield.
  struct ReadDeadline {
    bool asked = false;
    std::optional<uint64_t> at;
  };
  bool YieldToFrame(bool executed_a_line, ReadDeadline& deadline);
  // The per-frame step's parts: drop later per-line entries, release the waits whose condition holds.
  void DiscardFutureLineValues();
  void ReleaseObjectWaits();
  // False while the step must end here (a background fetch is still pending).
  bool ReleaseStateWaits();
  int64_t WaitElapsedMs() const;
  void EndTimedWait();

 public:
  // While the parser waits a time (`wait`): the milliseconds left of it, with their fraction (the wait ends at the
  // first step once they are 0), 0 once it has passed.
  double TimedWaitLeftMs() const;

 private:
  tstring _custom_id;
  tstring _filepath_from_qor_top;
  // Counts script replacements, with the path before the last one, so the line loop can tell a replaced
  // script without copying the path for every line.
  uint32_t _script_generation = 0;
  tstring _path_before_last_replace;
  // The script generation whose unclosed text block was reported (reported once per script text).
  uint32_t _unclosed_text_reported_generation = UINT32_MAX;
  ScriptText _script;
  DecodeBudget::Charge _text_charge{DecodeBudget::Kind::script_values};
  tstring _cur_line;
  ParserState _parser_state = ParserState::FORBID_READ;
  ScriptType _script_type = ScriptType::NONE;
  int64_t _wait_start_ns = 0;
  int32_t _wait_ms = 0;
  Data _data;
  // Where each bookmark of the current text stands, built on the first jump that needs it; dropped whenever the
  // text is replaced.
  struct BookmarkIndex;
  std::unique_ptr<BookmarkIndex> _bookmark_index;
  // Where GotoLine's walks over the current text stood every few lines; dropped whenever the text is replaced.
  ScriptLineMarks _line_marks;
  const BookmarkIndex& GetBookmarkIndex();
};

}  // namespace qor
