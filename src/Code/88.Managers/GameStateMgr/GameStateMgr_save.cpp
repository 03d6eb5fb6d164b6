// CGameStateMgr's save of a slot: the screenshot, the slot document with every manager's element in the fixed
// order, both put in place only once both are written; and the slot names.
#include <fmt/xchar.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "00.Core/App/MyAppAbstract.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/FrameLoop.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "80.Obj/System/Cursor/NCursor.h"
#include "80.Obj/Text/Backlog/Backlog.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "88.Managers/CSVMgr/CSVMgr.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/GameStateMgr/GameStateMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/ReadTrackerStore.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "88.Managers/TweenMgr/TweenMgr.h"
#include "88.Managers/VarParserMgr/EngineVars.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/PendingRead.h"
#include "90.Utility/Time/SteadyClock.h"
#include "90.Utility/Xml/XmlTextGauge.h"

namespace qor {

// The saves queued for the writer: how many, the bytes they hold (counted in the decoded-media total too) and the
// pictures being encoded on threads of their own. Each save's share goes when its job is gone.
struct CGameStateMgr::SaveQueue {
  std::mutex mutex;
  std::condition_variable written;
  int saves = 0;
  uint64_t bytes = 0;
  int encodes_apart = 0;

  // Takes one of the kMostEncodesApart threads for a picture's encode; false when they are all taken.
  bool StartEncodeApart() {
    std::lock_guard lock(mutex);
    if (encodes_apart >= kMostEncodesApart) return false;
    ++encodes_apart;
    return true;
  }
  void EndEncodeApart() {
    std::lock_guard lock(mutex);
    --encodes_apart;
  }
};

namespace {

// What a queued save holds, from its line until its job is gone: its picture's pixels and what encoding them takes
// beside them until they are encoded, the PNG bytes after, and its document with its text. All of it counts in the
// queue's bytes that later save lines wait on; the pixels (then the PNG) and the document count in the decoded-media
// total. The encode's working room stays out of that total: counted there it would refuse the game's other reads
// (its settings, the global variables' file) while a picture waited to be encoded.
class QueuedSave {
 public:
  QueuedSave(std::shared_ptr<CGameStateMgr::SaveQueue> queue, uint64_t picture_bytes, uint64_t encode_bytes,
             uint64_t document_bytes)
      : _queue(std::move(queue)),
        _picture_bytes(picture_bytes),
        _encode_bytes(encode_bytes),
        _document_bytes(document_bytes) {
    std::lock_guard lock(_queue->mutex);
    ++_queue->saves;
    _queue->bytes += Bytes();
    _charge.Set(Charged());
  }
  ~QueuedSave() {
    {
      std::lock_guard lock(_queue->mutex);
      --_queue->saves;
      _queue->bytes -= Bytes();
    }
    _queue->written.notify_all();
  }
  QueuedSave(const QueuedSave&) = delete;
  QueuedSave& operator=(const QueuedSave&) = delete;

  // The picture is encoded (its pixels gone): its share is the PNG's bytes from now on. Any thread.
  void PictureEncoded(uint64_t png_bytes) {
    {
      std::lock_guard lock(_queue->mutex);
      _queue->bytes -= Bytes();
      _picture_bytes = std::min(_picture_bytes, png_bytes);
      _encode_bytes = 0;
      _queue->bytes += Bytes();
      _charge.Set(Charged());
    }
    _queue->written.notify_all();
  }

 private:
  uint64_t Bytes() const { return _picture_bytes + _encode_bytes + _document_bytes; }
  uint64_t Charged() const { return _picture_bytes + _document_bytes; }

  std::shared_ptr<CGameStateMgr::SaveQueue> _queue;
  uint64_t _picture_bytes;
  uint64_t _encode_bytes;
  uint64_t _document_bytes;
  DecodeBudget::Charge _charge;
};

}  // namespace

namespace {

bool IsEngineNormal() { return CoreHelper::CoreVars().engineState == EngineState::normal; }

// The date pattern is the game's variable `vn_save_time_format`; a game that does not set it saves no date.
tstring SaveDate() {
  constexpr const wchar_t* kPatternVar = EngineVar::kSaveTimeFormat;
  if (!CVarParserMgr::Exists() || !CVarParserMgr::GetInstance().HasVariable(kPatternVar)) return {};
  const std::shared_ptr<Calc::Token> value = CVarParserMgr::GetInstance().getVariableValue(kPatternVar, false);
  if (!value || value->type == Calc::TokenType::undefined) return {};
  return NHelper::getTime(NHelper::RemoveQuotes(value->ToString()));
}

// The text of the text box in use at the current line, when it exists and is a text box.
std::optional<tstring> TextOfTextboxInUse(SysVars& sys) {
  const std::shared_ptr<NObj> obj = CObjHelper::getObjWithName(sys.GetCurUseTextareaName());
  if (!obj || obj->GetNType() != NType::textbox) return std::nullopt;
  auto* textbox = dynamic_cast<NTextbox*>(obj.get());
  if (textbox == nullptr) return std::nullopt;
  tstring text = textbox->GetState().getString();
  sys.save_text_method.DiscardFutureEntries();
  if (static_cast<int>(sys.save_text_method.getCurVal()) == 0) std::replace(text.begin(), text.end(), L'\n', L' ');
  return text;
}

void AppendInfo(pugi::xml_document& doc) {
  pugi::xml_node info = doc.append_child("Info");
  info.append_attribute("date").set_value(NHelperXML::ToXmlText(SaveDate()).c_str());
  if (!CoreHelper::SysVars_Exists()) return;
  if (const std::optional<tstring> text = TextOfTextboxInUse(CoreHelper::SysVars()))
    info.append_attribute("text").set_value(NHelperXML::ToXmlText(*text).c_str());
}

// Backlog, camera and cursor, each as the object manager writes an object.
bool AppendSysEntities(pugi::xml_document& doc) {
  pugi::xml_node sys_entities = doc.append_child("SysEntities");
  const Entities& entities = CoreHelper::Entities();
  CObjMgr& objects = CObjMgr::GetInstance();
  if (entities.pBacklog) objects.SaveObjToDataDFS(*entities.pBacklog, sys_entities.append_child("Backlog"));
  if (!entities.pCamera) {
    TECORE_REPORT_FAILED("entities.pCamera");
    return false;
  }
  objects.SaveObjToDataDFS(*entities.pCamera, sys_entities.append_child("Camera"));
  // A state without its own cursor (made outside the player's start-up) still saves: the game keeps the pointer.
  pugi::xml_node cursor = sys_entities.append_child("MouseCursor");
  if (entities.pMouseCursor) objects.SaveObjToDataDFS(*entities.pMouseCursor, cursor);
  return true;
}

}  // namespace

bool CGameStateMgr::BuildSlotDocument(pugi::xml_document& doc) {
  std::string variables_text;
  return BuildSlotDocument(doc, variables_text) && FinishSlotDocument(doc, variables_text);
}

bool CGameStateMgr::FinishSlotDocument(pugi::xml_document& doc, const std::string& variables_text) {
  // The system variables' element is the document's last.
  const pugi::xml_node sysvars = doc.last_child();
  if (std::string_view(sysvars.name()) != "SysVars") {
    LogOrConsole(kLogError, L"the slot document has no system variables' element to put its variables in");
    return false;
  }
  return AppendVariablesText(sysvars.child("Variables"), variables_text);
}

namespace {

// Counts the document's elements written since the last count (the objects' element is counted by its writer).
class DocumentGauge {
 public:
  DocumentGauge(pugi::xml_document& doc, XmlTextGauge* gauge) : _doc(doc), _gauge(gauge) {}
  // False once the document is past the gauge's limit.
  bool CountNewElements() {
    if (!_gauge) return true;
    pugi::xml_node next = _counted ? _counted.next_sibling() : _doc.first_child();
    for (; next; next = next.next_sibling()) {
      _counted = next;
      if (std::string_view(next.name()) != "Entities") _gauge->Add(next, true);
    }
    return !_gauge->Over();
  }

 private:
  pugi::xml_document& _doc;
  XmlTextGauge* _gauge;
  pugi::xml_node _counted;
};

}  // namespace

bool CGameStateMgr::BuildSlotDocument(pugi::xml_document& doc, std::string& variables_text, XmlTextGauge* gauge) {
  DocumentGauge counted(doc, gauge);
  AppendInfo(doc);
  if (!CParserMgr::GetInstance().SaveToData(doc)) {
    TECORE_REPORT_FAILED("CParserMgr::GetInstance().SaveToData(doc)");
    return false;
  }
  pugi::xml_node root = doc;
  if (!CCSVMgr::GetInstance().SaveToData(root)) {
    TECORE_REPORT_FAILED("CCSVMgr::GetInstance().SaveToData(doc)");
    return false;
  }
  if (!counted.CountNewElements()) return false;
  if (!CObjMgr::GetInstance().SaveToData(doc, gauge)) {
    TECORE_REPORT_FAILED("CObjMgr::GetInstance().SaveToData(doc)");
    return false;
  }
  if (gauge && gauge->Over()) return false;
  if (!CTweenMgr::GetInstance().SaveToData(doc)) {
    TECORE_REPORT_FAILED("CTweenMgr::GetInstance().SaveToData(doc)");
    return false;
  }
  if (!CColliderMgr::GetInstance().SaveToData(doc)) {
    TECORE_REPORT_FAILED("CColliderMgr::GetInstance().SaveToData(doc)");
    return false;
  }
  if (!CPathfinderMgr::GetInstance().SaveToData(doc)) {
    TECORE_REPORT_FAILED("CPathfinderMgr::GetInstance().SaveToData(doc)");
    return false;
  }
  // A screen-wide wipe that runs now, with its time (only then is the element written).
  if (CRenderMgr::Exists()) CRenderMgr::GetInstance().SaveToData(doc);
  if (!counted.CountNewElements()) return false;
  if (!AppendSysEntities(doc)) return false;
  // A slot whose variables were not all written would load back a different game.
  if (!CoreHelper::SysVars().SaveToData(doc, &variables_text)) {
    TECORE_REPORT_FAILED("CoreHelper::SysVars().SaveToData(doc)");
    return false;
  }
  // The variables' text is written as it stands.
  return counted.CountNewElements() && (!gauge || gauge->AddBytes(variables_text.size()));
}

namespace {

// Where the new screenshot waits until the document is written; the start-up clean-up removes one that a killed
// save left behind.
std::string StagedScreenshotPath(const std::string& stem) {
  return stem + ".png.tmp" + std::to_string(getpid()) + "_0";
}

std::optional<std::string> WriteDirectoryPath(const std::string& path) {
  if (!CStreamLoadMgr::Exists()) return std::nullopt;
  return CStreamLoadMgr::GetInstance().get_full_path(NHelper::s2ws(path), CStreamLoadMgr::GetPath::write_dir);
}

void RemoveWriteDirectoryFile(const std::string& path) {
  if (const std::optional<std::string> full = WriteDirectoryPath(path)) {
    std::error_code error;
    std::filesystem::remove(*full, error);
  }
}

bool MoveWriteDirectoryFile(const std::string& from, const std::string& to) {
  const std::optional<std::string> full_from = WriteDirectoryPath(from);
  const std::optional<std::string> full_to = WriteDirectoryPath(to);
  if (!full_from || !full_to) return false;
  std::error_code error;
  std::filesystem::rename(*full_from, *full_to, error);
  return !error;
}

bool WriteDirectoryFileExists(const tstring& path) {
  if (!CStreamLoadMgr::Exists()) return false;
  const std::optional<std::string> full =
      CStreamLoadMgr::GetInstance().get_full_path(path, CStreamLoadMgr::GetPath::write_dir);
  std::error_code error;
  return full && std::filesystem::is_regular_file(*full, error);
}

// Whether the frame already drawn is what the screenshot would draw now (nothing changed since, nothing in it is
// left out of screenshots); the scene is only signed, after the steps a frame runs before it. While the window is
// hidden nothing is drawn, and the frame last drawn is the screenshot.
bool FrameOnScreenShowsScreenshot() {
  CoreApp::MyAppAbstract& app = CoreHelper::App();
  if (app._run_mode != NConstants::kCheckRunMode && !app.isWindowShown()) return true;
  CObjMgr::GetInstance().Update_Last();
  if (CCameraMgr::Exists()) CCameraMgr::GetInstance().RecalculateMatrices();
  return CRenderMgr::GetInstance().TargetHoldsScreenshot();
}

uint64_t PixelBytes(int width, int height) { return uint64_t(width) * uint64_t(height) * 4; }

// A save picture's pixels and what encoding them takes beside them: what its save counts until it is encoded.
uint64_t PictureBytes(int width, int height) {
  return PixelBytes(width, height) + Texture::PngEncodeBytes({width, height});
}

// Whether a picture of that size may be taken now: a size outside the bounds or over the decoded-media total is
// refused with its line.
bool ScreenshotCanBeTaken(int width, int height) {
  if (width < 1 || height < 1 || width > CGameStateMgr::kMaxScreenshotSide ||
      height > CGameStateMgr::kMaxScreenshotSide) {
    LogOrConsole(kLogError, fmt::format(L"screenshot size {} x {} refused: each side must be 1 to {} pixels", width,
                                        height, CGameStateMgr::kMaxScreenshotSide));
    return false;
  }
  // The picture's pixels count in the decoded-media total while they wait to be written (a save's with what their
  // encode takes, which the spare targets give way to; the pixels must fit).
  if (!DecodeBudget::Fits(DecodeBudget::Kind::media_total, PixelBytes(width, height),
                          fmt::format("a save picture of {} x {}", width, height)))
    return false;
  return CoreHelper::CoreExists() && CRenderMgr::Exists() && CTimeMgr::Exists();
}

// Hands `take` the target that holds the screenshot's picture: the frame on screen's own target when it shows just
// what the screenshot would, otherwise a target of its own that the frame is drawn into without the objects a
// screenshot leaves out (the frame's own target when no spare is left and the screenshot leaves nothing out). The
// window and the frame on screen are left as they are (the next frame is drawn in full). With `for_later`, the target
// is handed over when it can be (`held`: nothing draws into it again); otherwise it is to be read at once. False
// when there is no frame to take it from.
using TakeTarget = std::function<void(GL::RenderTarget target, bool held)>;

// The frame checking mode: a screenshot taken from the target of the line before must be the one its own pass draws.
void CheckSameScreenshot(const GL::RenderTarget& held, GL::RenderTarget drawn) {
  // Drawn into the off-screen target itself when no spare was left.
  CRenderMgr& renderer = CRenderMgr::GetInstance();
  if (!drawn.framebuffer && renderer.ScreenshotInFrameTarget()) drawn = renderer.GetFrameTarget();
  const GL::Viewport rectangle = held.framebuffer->viewport();
  const GL::Image reused = held.framebuffer->readNearest(rectangle, rectangle.size);
  const GL::Image plain = drawn.framebuffer ? drawn.framebuffer->readNearest(rectangle, rectangle.size) : GL::Image{};
  if (reused.size != plain.size || reused.bytes != plain.bytes)
    CRenderMgr::ReportFrameCheck(fmt::format(
        "save picture check: the {} x {} screenshot taken from the line before's differs from its own pass's",
        rectangle.size.x, rectangle.size.y));
}
bool WithScreenshotFrame(bool for_later, const TakeTarget& take) {
  FrameLoop& frame_loop = CoreHelper::GetFrameLoop();
  CRenderMgr& renderer = CRenderMgr::GetInstance();
  GL::RenderTarget target;
  if (!FrameOnScreenShowsScreenshot()) {
    // The line before in the same turn drew the same screenshot into a target still held: its picture is taken
    // from there too (in the frame checking mode the pass is drawn all the same, and the two must agree).
    target = renderer.HeldScreenshotOfScene();
    if (!target.framebuffer || CRenderMgr::check_unchanged_frames) {
      EngineState& state = CoreHelper::CoreVars().engineState;
      state = EngineState::screenshot;
      frame_loop.Render(true);
      state = EngineState::normal;
      GL::RenderTarget drawn = renderer.TakeScreenshotTarget();
      if (target.framebuffer) {
        CheckSameScreenshot(target, std::move(drawn));
      } else {
        target = std::move(drawn);
      }
    }
    // The objects of the frame again, with every object.
    if (target.framebuffer || renderer.ScreenshotInFrameTarget()) renderer.SignScene();
  }
  // Lent only while a spare takes its place: a target made now would be made in the save's line. Otherwise the
  // frame's own target is read at once.
  if (!target.framebuffer && for_later && renderer.HasSpareTarget()) target = renderer.LendFrameTarget();
  const bool held = target.framebuffer != nullptr;
  if (!target.framebuffer) target = renderer.GetFrameTarget();
  if (!target.framebuffer) {
    TECORE_CHECK(target.framebuffer);
    return false;
  }
  take(std::move(target), held);
  return true;
}

// Reads back the picture of that size from the screenshot's frame; only the pixels the picture takes are read. No
// result when the size is refused or nothing could be read.
std::optional<GL::Image> TakeScreenshotPixels(int width, int height) {
  if (!ScreenshotCanBeTaken(width, height)) return std::nullopt;
  std::optional<GL::Image> pixels;
  WithScreenshotFrame(false, [&pixels, width, height](const GL::RenderTarget& target, bool) {
    GL::Image read = target.framebuffer->readNearest(target.framebuffer->viewport(), {width, height});
    if (!read.bytes.empty()) pixels = std::move(read);
  });
  return pixels;
}

// The bytes of a target of the frame's size (colour and depth) that a picture waiting to be read holds.
uint64_t TargetBytes(const GL::RenderTarget& target) {
  const glm::ivec2 size = target.framebuffer->viewport().size;
  return uint64_t(size.x) * uint64_t(size.y) * 8;
}

// A slot's picture: the target that holds it is kept (nothing draws into it again) and read back once the GPU has
// drawn it, so the save never waits for the frames the GPU is still drawing. A target that cannot be kept (none
// could be made in its place, or it would pass the decoded-media total) is read at once instead. In the frame
// checking mode it is read at once too, the plain way, and the two must agree.
//
// A read made while the GPU still draws a later frame waits for that frame (the software rasteriser finishes all the
// work sent before it maps the target), so the picture is read once a fence set after a later frame has passed too,
// by the poll at the start of a tick, before that tick sends anything. A frame's poll that finds the GPU still busy
// leaves it for the next; after kPicturePollsBeforeReadAnyway polls it is read anyway, waiting if it must, so the
// save's files are always written.
struct SavePicture {
  std::unique_ptr<GL::PendingRead> pending;
  std::optional<GL::Image> read_at_once;
  DecodeBudget::Charge held_target;
  // The renderer's count of fenced frames when the picture was taken, and the polls that looked at it since.
  uint64_t frames_fenced = 0;
  int looks = 0;
};

std::shared_ptr<SavePicture> StartSavePicture(int width, int height) {
  if (!ScreenshotCanBeTaken(width, height)) return nullptr;
  auto picture = std::make_shared<SavePicture>();
  const bool taken = WithScreenshotFrame(true, [&picture, width, height](GL::RenderTarget target, bool held) {
    const GL::Viewport rectangle = target.framebuffer->viewport();
    const bool kept = held && DecodeBudget::WouldFit(DecodeBudget::Kind::media_total, TargetBytes(target));
    if (!kept || CRenderMgr::check_unchanged_frames)
      picture->read_at_once = target.framebuffer->readNearest(rectangle, {width, height});
    if (!kept) return;
    picture->held_target.Set(TargetBytes(target));
    picture->pending = std::make_unique<GL::PendingRead>(std::move(target), rectangle, glm::ivec2{width, height});
  });
  if (picture->pending && CRenderMgr::Exists()) {
    CRenderMgr& renderer = CRenderMgr::GetInstance();
    picture->frames_fenced = renderer.FramesFenced();
    renderer.AskFrameFence();
  }
  return taken ? picture : nullptr;
}

// Whether the picture is to be read back now: it can be read without waiting, or it waited for as many polls as it
// may.
bool SavePictureReady(SavePicture& picture) {
  if (!picture.pending) return true;
  if (++picture.looks >= CGameStateMgr::kPicturePollsBeforeReadAnyway) return true;
  if (!CRenderMgr::Exists()) return picture.pending->landed();
  CRenderMgr& renderer = CRenderMgr::GetInstance();
  // No frame was presented since the picture: its own fence tells whether it is drawn.
  if (renderer.FramesFenced() == picture.frames_fenced) {
    renderer.AskFrameFence();
    return picture.pending->landed();
  }
  if (!renderer.LastFencedFrameDrawn()) {
    renderer.AskFrameFence();
    return false;
  }
  picture.pending->markDrawnOut();
  return true;
}

// The picture read back (waiting for the GPU when it has not drawn it yet); the target goes with it. Empty when
// nothing could be read.
GL::Image FinishSavePicture(SavePicture& picture) {
  if (!picture.pending) return picture.read_at_once ? std::move(*picture.read_at_once) : GL::Image{};
  GL::Image read = picture.pending->take();
  GL::RenderTarget used = picture.pending->release();
  picture.pending.reset();
  picture.held_target.Set(0);
  // Drawn into again by a later frame or picture.
  if (CRenderMgr::Exists()) CRenderMgr::GetInstance().KeepSpareTarget(std::move(used));
  if (!picture.read_at_once) return read;
  const GL::Image& plain = *picture.read_at_once;
  if (read.size != plain.size || read.bytes != plain.bytes)
    CRenderMgr::ReportFrameCheck(fmt::format(
        "save picture check: the {} x {} picture read back after the save differs from the one read at once",
        plain.size.x, plain.size.y));
  return plain;
}

// A save's picture as its PNG file's bytes. A large one is encoded on a thread of its own from the moment it is read
// back, so that the saves queued behind it, and a close that writes them, do not wait for each encode in turn (a
// picture of 4096 x 2304 takes about a second); at most kMostEncodesApart at once, the others and a small one are
// encoded by the writer. The pixels go as soon as they are encoded; what the encode takes is counted in the save's
// share from its line on.
class PictureFile {
 public:
  static constexpr uint64_t kEncodedApartBytes = uint64_t{1} << 20;

  PictureFile(GL::Image pixels, std::shared_ptr<QueuedSave> save,
              const std::shared_ptr<CGameStateMgr::SaveQueue>& queue)
      : _empty(pixels.bytes.empty()), _save(std::move(save)) {
    auto shared = std::make_shared<GL::Image>(std::move(pixels));
    if (!_empty && shared->bytes.size() >= kEncodedApartBytes && queue->StartEncodeApart()) {
      try {
        _png = std::async(std::launch::async, [pixels = shared, save = _save, queue]() mutable {
          std::string png = Encode(std::move(pixels), *save);
          queue->EndEncodeApart();
          return png;
        });
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the writer encodes it.
        queue->EndEncodeApart();
      }
    }
    _pixels = std::move(shared);
  }
  bool Empty() const { return _empty; }
  std::string Take() { return _png.valid() ? _png.get() : Encode(std::move(_pixels), *_save); }

 private:
  static std::string Encode(std::shared_ptr<GL::Image> pixels, QueuedSave& save) {
    std::string png = pixels ? Texture::EncodePng(*pixels) : std::string();
    pixels.reset();
    save.PictureEncoded(png.size());
    return png;
  }

  bool _empty;
  std::shared_ptr<QueuedSave> _save;
  std::shared_ptr<GL::Image> _pixels;
  std::future<std::string> _png;
};

void LogScreenshotFailure(const std::string& stem) {
  LogOrConsole(kLogError, fmt::format(L"ERROR. failed to save screenshot. slot: {}", NHelper::s2ws(stem)));
}

// Whether the slot's picture can be put in its place (the full path; none when refused): nothing there yet, or a
// file; a folder or a link there (a write never follows one) would leave the slot's document without its picture.
// False is logged with the failure.
bool PictureCanTakeItsPlace(const std::string& stem, const std::optional<std::string>& full_png) {
  std::error_code error;
  const std::filesystem::file_type type =
      full_png ? std::filesystem::symlink_status(*full_png, error).type() : std::filesystem::file_type::unknown;
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular) return true;
  LogOrConsole(kLogError, fmt::format(L"'{}.png' is not a file that a picture can replace (a folder or a link); the "
                                      L"slot is left as it was",
                                      NHelper::s2ws(stem)));
  LogScreenshotFailure(stem);
  return false;
}

// The same when the save is asked for. The place is only looked at, without waiting for the writes queued before:
// a picture is only ever renamed into it, so they leave a file there or nothing.
bool PictureCanTakeItsPlaceNow(const std::string& stem) {
  if (!CStreamLoadMgr::Exists()) return false;
  const tstring prefix = CStreamLoadMgr::GetInstance().get_filepath_prefix(CStreamLoadMgr::GetPath::write_dir);
  if (prefix.empty()) return PictureCanTakeItsPlace(stem, std::nullopt);
  return PictureCanTakeItsPlace(stem, NHelper::ws2s(prefix) + stem + ".png");
}

// The screenshot beside its final name, the slot document, then the screenshot under its name. A failure is logged
// and leaves the earlier slot as it was (no document is written for a picture that cannot take its place), with no
// staged screenshot left behind.
bool WriteSlotFiles(const std::string& stem, const std::string& staged_png, const tstring& filename,
                    const pugi::xml_document& doc, const std::string& png) {
  if (png.empty() || !Texture::WritePngBytes(png, NHelper::s2ws(staged_png))) {
    RemoveWriteDirectoryFile(staged_png);
    LogScreenshotFailure(stem);
    return false;
  }
  // Looked at again here: the place may have changed since the save was asked for.
  if (!PictureCanTakeItsPlace(stem, WriteDirectoryPath(stem + ".png"))) {
    RemoveWriteDirectoryFile(staged_png);
    return false;
  }
  // SaveFile has logged why; no failed-check box is raised from the writer thread.
  if (!NHelperXML::SaveFile(doc, filename)) {
    RemoveWriteDirectoryFile(staged_png);
    return false;
  }
  if (!MoveWriteDirectoryFile(staged_png, stem + ".png")) {
    RemoveWriteDirectoryFile(staged_png);
    LogScreenshotFailure(stem);
    return false;
  }
  return true;
}

// A document's text as the writer holds it: the document built from it and the text written out.
uint64_t DocumentBytes(const XmlTextGauge& gauge) { return 2 * gauge.Bytes(); }

}  // namespace

CGameStateMgr::CGameStateMgr() : _save_queue(std::make_shared<SaveQueue>()) {}

void CGameStateMgr::MakeRoomForSave(uint64_t bytes, uint64_t media_bytes) {
  if (!CStreamLoadMgr::Exists()) return;
  CStreamLoadMgr& streams = CStreamLoadMgr::GetInstance();
  SaveQueue& queue = *_save_queue;
  std::unique_lock lock(queue.mutex);
  // Only as long as the oldest saves take to be written: the writer writes them in order, and a picture still
  // waiting to be read back is read once it has been asked for often enough.
  // Past the bounds the line waits for kMostWaitMs at most and then queues its save beside them, unless they hold
  // four times as much: the memory they take is held to that whatever the frame's time.
  const auto start = SteadyNow();
  const auto past = [&](int times) {
    return queue.saves >= times * kMostQueuedSaves || queue.bytes + bytes > uint64_t(times) * kMostQueuedSaveBytes;
  };
  while (queue.saves > 0 && (past(1) || !DecodeBudget::WouldFit(DecodeBudget::Kind::media_total, media_bytes))) {
    if (!past(4) && SteadyNow() - start > std::chrono::milliseconds(kMostWaitMs)) break;
    lock.unlock();
    streams.queue_ready_writes();
    lock.lock();
    queue.written.wait_for(lock, std::chrono::milliseconds(2));
  }
}

std::string CGameStateMgr::SlotStem(int64_t slot) {
  return NHelper::ws2s(NHelper::save_data_folder) + "saveslot" + std::to_string(slot);
}

bool CGameStateMgr::saveSaveData(const std::string& stem, int width, int height) {
  const int64_t start = qor::SteadyNowNs();
  if (!IsEngineNormal()) {
    TECORE_REPORT_FAILED("engineState == EngineState::normal");
    return false;
  }
  // A picture that cannot take its place fails the save before anything is written.
  if (!PictureCanTakeItsPlaceNow(stem)) return false;
  const std::string staged_png = StagedScreenshotPath(stem);
  // The saves queued before hold their memory until they are written: past their bounds this one waits for them.
  MakeRoomForSave(PictureBytes(width, height), PixelBytes(width, height));
  const std::shared_ptr<SavePicture> picture = StartSavePicture(width, height);
  if (!picture) {
    LogScreenshotFailure(stem);
    return false;
  }

  const tstring filename = NHelper::s2ws(stem) + L".xml";
  LogOrConsole(kLogInfo, L"\nSAVE STARTED");
  auto doc = std::make_shared<pugi::xml_document>();
  // The variables' text is made in the line, so it holds them as they are at the save; nothing a later line
  // changes is in it. The writer thread parses it into the document.
  auto variables_text = std::make_shared<std::string>();
  // A document that would be refused at its writing is given up as soon as it has passed the limit.
  XmlTextGauge gauge(DecodeBudget::Bytes(DecodeBudget::Kind::save_file));
  if (!BuildSlotDocument(*doc, *variables_text, &gauge)) {
    if (gauge.Over())
      LogOrConsole(kLogError, fmt::format(L"the save of '{}' is refused: its document would take at least {} bytes, "
                                          L"{}; the slot is left as it was",
                                          NHelper::s2ws(stem), gauge.Bytes(),
                                          NHelper::s2ws(DecodeBudget::MoreThanAllowed(DecodeBudget::Kind::save_file))));
    return false;
  }
  auto tracker = std::make_shared<ReadTrackerStore::SaveOfParser>();
  // Known before anything is queued: a save that must report failure writes nothing.
  if (!ReadTrackerStore::TakeSaveOf(CParserMgr::GetInstance().MainParser(), *tracker)) {
    TECORE_REPORT_FAILED("qor::CParserMgr::GetInstance().MainParser().SaveCurReadlineTracker()");
    return false;
  }

  // The files are written on the writer thread in this order: the screenshot beside its final name, the slot, the
  // screenshot under its name, the read tracker. Every reader of the write directory waits until they are all
  // written; a failure is logged when it happens and skips the steps after it. The job is queued once the picture
  // is read back (a later frame, or sooner when a write or a reader of the write directory comes first), in its
  // place among the writes.
  // The picture and the document stay counted until the job that writes them is gone.
  const uint64_t document_bytes = DocumentBytes(gauge);
  if (!DecodeBudget::WouldFit(DecodeBudget::Kind::media_total, document_bytes)) {
    MakeRoomForSave(document_bytes, document_bytes);
    if (!DecodeBudget::Fits(DecodeBudget::Kind::media_total, document_bytes,
                            fmt::format("the document of the save of '{}'", stem)))
      return false;
  }
  auto charge = std::make_shared<QueuedSave>(_save_queue, PixelBytes(width, height),
                                             Texture::PngEncodeBytes({width, height}), document_bytes);
  CStreamLoadMgr::GetInstance().write_when_ready([stem, staged_png, filename, doc, variables_text, picture, charge,
                                                  tracker, queue = _save_queue](bool wait) -> std::function<void()> {
    if (!wait && !SavePictureReady(*picture)) return {};
    // Read back by the frame's poll, the picture is the save's last step, and the read's time passes for
    // nothing of the game, as the save line's own time does not. Otherwise a slow read (a large picture, a
    // loaded machine) would move every fade and animation on by all of it in the first frame after the save,
    // before any frame showed them.
    const bool polled = !wait && CTimeMgr::Exists();
    const CTimeMgr::TimePoint read_start = polled ? CTimeMgr::GetInstance().Now() : 0;
    auto pixels = std::make_shared<PictureFile>(FinishSavePicture(*picture), charge, queue);
    if (polled) CTimeMgr::GetInstance().LeaveOut(read_start);
    return [stem, staged_png, filename, doc, variables_text, pixels, charge, tracker] {
      if (pixels->Empty()) LogScreenshotFailure(stem);
      // A document without its variables is not written: the slot stays as it was.
      if (pixels->Empty() || !FinishSlotDocument(*doc, *variables_text) ||
          !WriteSlotFiles(stem, staged_png, filename, *doc, pixels->Take())) {
        // The read ranges kept by jumps were taken for this save: they are written on their own.
        ReadTrackerStore::WriteSave(*tracker, false);
        return;
      }
      ReadTrackerStore::WriteSave(*tracker);
      LogOrConsole(kLogInfo, L"SAVE COMPLETE \n");
    };
  });
  NHelper::CalcTimePassed(start, L"[execSave]");
  if (CTimeMgr::Exists()) CTimeMgr::GetInstance().ResetClocks();
  return true;
}

bool CGameStateMgr::SaveScreenshot(const std::string& stem, int width, int height) {
  return WriteScreenshot(stem + ".png", width, height);
}

bool CGameStateMgr::WriteScreenshot(const std::string& png_path, int width, int height) {
  if (!IsEngineNormal()) {
    TECORE_REPORT_FAILED("engineState == EngineState::normal");
    return false;
  }
  const std::optional<GL::Image> pixels = TakeScreenshotPixels(width, height);
  return pixels && Texture::WritePng(*pixels, NHelper::s2ws(png_path));
}

bool CGameStateMgr::SaveSlotExists(int64_t slot) {
  const tstring stem = NHelper::s2ws(SlotStem(slot));
  return WriteDirectoryFileExists(stem + L".png") &&
         WriteDirectoryFileExists(NHelperXML::GetSaveFilepath(stem + L".xml"));
}

}  // namespace qor
