// CParserMgr: the stack of running script parsers (main parser at the bottom, stacked and parallel scripts
// above), their unique ids and per-frame steps. Commands reach the parser they act on through CurParser.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserBinding.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_node;
}  // namespace pugi

namespace qor {

class CParserMgr : public CoreUtility::Singleton<CParserMgr> {
 public:
  // The most lines one parser's turn reads before it is stopped as a probable endless loop.
  static constexpr int32_t max_lines_per_turn = 5000;
  // The most scripts the stack holds at once (the main one included); a script call past it is refused, so a
  // script that calls itself over and over ends instead of nesting without end.
  static constexpr size_t max_parsers = 64;

  CParserMgr();
  virtual ~CParserMgr();
  CParserMgr(const CParserMgr&) = delete;
  CParserMgr& operator=(const CParserMgr&) = delete;

  // Creates the main parser from "Scripts/" + initial on an empty stack.
  bool Init(const tstring& initial);

  // Appends the `Parsers` element with every parser but the message box's; false when one was not fully written.
  bool SaveToData(pugi::xml_node parent);
  // Rebuilds the stack from the `Parsers` element under `parent`, keeping the saved unique ids; false when the
  // element is missing, a parser cannot be rebuilt or pushed, or no parser comes back.
  bool InitFromData(pugi::xml_node parent);
  // The parsers of the `Parsers` element under `parent`, main parser first, built but not pushed; empty when the
  // element is missing, holds no parser or more than the stack takes, or a parser cannot be rebuilt.
  static std::vector<std::shared_ptr<Parser>> ParsersFromData(pugi::xml_node parent);
  // Replaces the stack with these parsers (keeping their unique ids); false when one cannot be pushed or none is
  // given.
  bool InitFromParsers(std::vector<std::shared_ptr<Parser>> parsers);

  Parser& CurParser() {
    // Asked several times for every line read, mostly while the main parser (at the front) is current.
    if (_cur_parsing_parser_index == 0 && !_parserDeque.empty()) [[likely]]
      return *_parserDeque.front();
    return CurParserAtIndex();
  }
  Parser& MainParser();
  bool HasMainParser() const { return !_parserDeque.empty(); }
  std::deque<std::shared_ptr<Parser>>& GetParsers() { return _parserDeque; }
  size_t getParserCount() const { return _parserDeque.size(); }
  std::shared_ptr<Parser> GetParserAtIndex_Optional(int idx) const;
  std::shared_ptr<Parser> GetParserAtIndex(int idx) const;
  std::shared_ptr<Parser> FindParserByScriptId(const tstring& id) const;
  std::shared_ptr<Parser> FindParserByUniqueId(int unique_id) const;
  // As FindParserByUniqueId, for a caller that uses the parser at once and holds it no longer.
  Parser* FindParserPtrByUniqueId(int unique_id) const;

  // The current parser as a binding; the main parser's (unique id 0) on an empty stack.
  ParserBinding CurrentBinding();
  // The unique id a bound line runs for: the binding's parser while it runs (the main parser's at any rate), the
  // main parser's once that script has ended (HasEnded: also in the frame it ends); -1 on an empty stack.
  int32_t BoundParserId(const ParserBinding& binding) const;
  // For a line kept to run later (a button's, a collision's, an event's): the current script's binding, the main
  // script's without a parser stack; and the unique id such a line runs for now, -1 without a parser stack.
  static ParserBinding BindingOfCurrentScript();
  static int32_t ParserIdOfBinding(const ParserBinding& binding);
  // A script above the main one that has ended, though the stack takes it away only on its next pass: it ran
  // `script_fin` (or was finished with every script above the main one) or read its last line.
  static bool HasEnded(const Parser& parser);
  // The unique id a line handed on for that parser runs for when it runs: its own while that script runs, the
  // main parser's once it has ended or left the stack; -1 (no parser) stays -1.
  int32_t HandedOnParserId(int32_t unique_id) const;
  // The unique id a line given for that parser runs for: its own while it is on the stack, the main parser's once
  // it has ended; -1 (no parser) stays -1.
  int32_t LineParserId(int32_t unique_id) const;
  // The parser nearest the top of the stack that waits in that state; null when none does.
  Parser* FindWaitingParser(ParserState state) const;

  // While alive, the parser with that unique id is the current parser (the one commands and expressions act on);
  // the parser that was current before is current again afterwards. A unique id not on the stack changes nothing.
  class CurParserScope {
   public:
    explicit CurParserScope(int32_t unique_id);
    ~CurParserScope();
    CurParserScope(const CurParserScope&) = delete;
    CurParserScope& operator=(const CurParserScope&) = delete;

   private:
    CParserMgr* _manager = nullptr;
    int32_t _previous_unique_id = -1;
    int32_t _previous_index = 0;
  };

  // While alive, the stack holds the given parsers (built from a save, not pushed) in place of its own, with the
  // first of them current: what their variables name can be looked up before they replace the running stack.
  // Afterwards the stack is as it was. Nothing may push or pop parsers meanwhile.
  class LentStackScope {
   public:
    explicit LentStackScope(const std::vector<std::shared_ptr<Parser>>& parsers);
    ~LentStackScope();
    LentStackScope(const LentStackScope&) = delete;
    LentStackScope& operator=(const LentStackScope&) = delete;

   private:
    CParserMgr* _manager = nullptr;
    std::deque<std::shared_ptr<Parser>> _own;
    int32_t _own_index = 0;
  };

  // False, with a warning, when a script of that id runs (or a pattern of `scripts_to_prevent_load` covers it). A
  // script of that id that has ended but waits on the stack for the next pass to take it away no longer runs: away
  // from that pass it is taken off at once (TakeOffEndedParser), so the id is free; during the pass it is refused.
  bool CanLoadScript(const tstring& id);
  bool PushParser(std::shared_ptr<Parser> parser);
  void PopParser();
  void RemoveFinishedParsers();
  // The per-frame step of the whole stack.
  void Continue();
  void SetParserIndex(int idx);
  Parser& TopMostParserForRead();
  tstring GetStackString() const;
  void PopToMainParser();
  void FinishParsersAboveMain();
  int GetMainParserLine() const;
  bool IsCurParserDoneOrReading();

  int32_t GetCurParserIndex() const { return _cur_parsing_parser_index; }
  // Lines read during the current parser's turn (shared by nested reads).
  int32_t& LinesReadThisTurn() { return _lines_read; }
  // While a script line read by a parser runs (nested reads counted): the parser stack and this manager must then
  // stay as they are until the line has returned, so a load asked for by it waits for the frame's queued work.
  class LineBeingRead {
   public:
    explicit LineBeingRead(CParserMgr& manager) : _manager(manager) { ++_manager._lines_being_read; }
    ~LineBeingRead() { --_manager._lines_being_read; }
    LineBeingRead(const LineBeingRead&) = delete;
    LineBeingRead& operator=(const LineBeingRead&) = delete;

   private:
    CParserMgr& _manager;
  };
  bool IsReadingALine() const { return _lines_being_read > 0; }

 private:
  // Unlinks removed parsers from the parsers that started them, newest removal first.
  void ReleaseFromSourceParsers(const std::vector<std::shared_ptr<Parser>>& removed);
  void RenumberStackIndices();
  // Takes an ended script off the stack before the next pass would: not during the pass, not the current parser,
  // not while passes of its loops or scripts it called are left. False when it stays.
  bool TakeOffEndedParser(const std::shared_ptr<Parser>& parser);
  // The parser handed out when a caller asks on an empty stack or with a bad index: never reads.
  Parser& InertParser();
  // Publishes the main parser's line to per-line values (read from any thread).
  void PublishMainParserLine();
  // CurParser for any index.
  Parser& CurParserAtIndex();

  std::deque<std::shared_ptr<Parser>> _parserDeque;
  int32_t _lines_read = 0;
  int32_t _lines_being_read = 0;
  // While Continue steps the parsers one after another by their places on the stack.
  bool _stepping = false;
  int32_t _cur_parsing_parser_index = 0;
  int32_t _next_unique_id = 1;
  std::unique_ptr<Parser> _inert_parser;
};

}  // namespace qor
