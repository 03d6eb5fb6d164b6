// CGameStateMgr: saving and loading whole games into save slots; its start-up makes the save and
// screenshot folders. Created by CoreMgr::InitManagers; the save and load commands and the host use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "88.Managers/GameStateMgr/ReplacedVariables.h"
#include "90.Utility/Singleton/Singleton.h"
#include "Common.h"

namespace pugi {
class xml_document;
}
class XmlTextGauge;

namespace qor {

class CGameStateMgr : public CoreUtility::Singleton<CGameStateMgr> {
 public:
  // The largest screenshot side a save accepts, in pixels.
  static constexpr int kMaxScreenshotSide = 8192;
  // A save's picture is read back by a frame's poll once the GPU has drawn out the frames sent after it; one still
  // waiting after this many polls is read anyway (waiting for the GPU if it must), so its files are written.
  static constexpr int kPicturePollsBeforeReadAnyway = 8;
  // Saves queued for the writer hold their documents, pictures and encodes until they are written. A save asked for
  // while this many wait, or while their documents and pictures take this much, first waits for the writer to write the
  // oldest (for kMostWaitMs at most, unless they hold four times as much): saves back to back take no more memory
  // than that, and a close finds no more than that to write.
  static constexpr int kMostQueuedSaves = 16;
  static constexpr uint64_t kMostQueuedSaveBytes = uint64_t{64} << 20;
  static constexpr int kMostWaitMs = 500;
  // Large save pictures are encoded on threads of their own, this many at once at most.
  static constexpr int kMostEncodesApart = 2;

  CGameStateMgr();
  virtual ~CGameStateMgr() = default;

  // Makes "SaveData/" and "Screenshots/" in the write directory; false when either cannot be made.
  bool Init();

  // "SaveData/saveslot" + N: the stem of a slot's two files (".png" and the save-file name of ".xml").
  static std::string SlotStem(int64_t slot);

  // Saves the running game: the screenshot (width x height) as stem + ".png" and the slot document under the
  // save-file name of stem + ".xml". Both are written beside their old files and put in place only once both
  // are complete, so a failed save leaves the previous slot whole. False (reported) when anything failed.
  bool saveSaveData(const std::string& stem, int width, int height);
  // The slot document of the running game as a save writes it, every manager's element in the fixed order (the
  // global variables are queued for their file as a save queues them); false (reported) at the first element
  // that could not be written.
  static bool BuildSlotDocument(pugi::xml_document& doc);
  // The same in the two steps of a save: the save's line builds the document with the saved variables' element
  // left empty and their elements' text given in `variables_text`; the writer thread puts them in
  // (FinishSlotDocument: false, logged, when they could not be).
  // With a gauge, the document's text is counted while it is built: one that passes the gauge's limit is given up
  // there (false, the gauge over, nothing logged).
  static bool BuildSlotDocument(pugi::xml_document& doc, std::string& variables_text, XmlTextGauge* gauge = nullptr);
  static bool FinishSlotDocument(pugi::xml_document& doc, const std::string& variables_text);
  // Draws the frame without the objects kept out of screenshots and writes it, resized, as stem + ".png".
  bool SaveScreenshot(const std::string& stem, int width, int height);
  // Both files of the slot exist.
  bool SaveSlotExists(int64_t slot);
  // Removes the files of "SaveData/" once the saves queued before are written: every slot (its document first, so
  // a slot whose document stays keeps its picture and stays whole), everything else, and the global save file with
  // its kept-aside copies unless `keep_global` (then it is left as it is, never rewritten). The folder goes when
  // it is left empty. False when a file stayed (each one logged).
  static bool RemoveSaveFiles(bool keep_global);

  // Accepts a load only in the engine state normal: the engine is then loading, and the load runs with the
  // frame's queued work (at once in the check program, unless a script line being read asked for it). False when
  // refused.
  bool loadSaveData(const std::string& stem);
  // The load itself. The whole slot document is read and checked before anything of the running game is
  // replaced: a missing or damaged slot leaves the game as it was.
  void LoadSlotDocument(const std::string& stem);

  // How many loads have replaced the running game since the start; queued work run in the same pass as a load
  // stops at a change of it.
  static uint64_t LoadsCompleted();
  // True while a load runs the queued work of its last step (the "load" event's line among it): that pass runs
  // to its end whatever the frame's budget, since a load always overruns it.
  static bool RunsLoadSteps();

 private:
  // The screenshot written to `png_path` (relative to the write directory).
  bool WriteScreenshot(const std::string& png_path, int width, int height);

  // Waits for the writer when the saves queued would pass their bounds with a save's `bytes` more, or when its
  // `media_bytes` more would not fit in the decoded-media total while any are queued.
  void MakeRoomForSave(uint64_t bytes, uint64_t media_bytes);

  ReplacedVariables _replaced_variables;

 public:
  // The count and bytes of the saves queued for the writer.
  struct SaveQueue;

 private:
  std::shared_ptr<SaveQueue> _save_queue;
};

// True when the folder exists or could be made with its parents.
bool create_directory_if_no_exist(const std::string& path_utf8);

}  // namespace qor
