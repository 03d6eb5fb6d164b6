// The play-through checks' player driver: small games written for a check, the run loop, what the player sees and
// the events it sends.
#include "Utilities/PlayDriver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/InputMgr/InputMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "88.Managers/VarParserMgr/VNVar.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser_token.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "90.Utility/GL/Framebuffer.h"
#include "Code/00.Core/CoreTestHost.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "SDL/App.h"
#include "Utilities/PlayerRun.h"
#include "Utilities/SourceTree.h"
#include "Utilities/WaitScale.h"

namespace corvane_test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The assertion returns from this helper alone: a refused event marks the check as failed, but the
// caller goes on. SDL copies the event into its queue, so the caller's local may go out of scope
// at once.
void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, so
// a caller that needs the file has to test for that itself.
std::string ReadAll(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// What the engine writes into debug.txt at every start of a game, though nothing is wrong: the check's own
// start-up made the log before the engine (the player's shell does the same), and the file of the global variables
// before the first save. README names them for authors.
constexpr std::array<std::string_view, 2> kExpectedLogLines = {
    "(warning) CoreMgr::InitManagers: logmgr created before here!",
    "[CStreamLoadMgr::get_stream_overwriteIfExists] FAILED. filepath:/SaveData/global0.mcdat",
};
// What a slow machine adds, whatever the game's scripts do: the clock's note of a frame that took longer than the
// update may move on at once (a loaded machine, an instrumented build).
constexpr std::string_view kSlowFrameLine = "(warning) CTimeMgr::Add";

}  // namespace

PlayDriver::PlayDriver(const fs::path& dir) : _dir(dir), _player(std::make_unique<PlayerRun>(dir)) {}

// Defined here and not in the header because the unique_ptr to PlayerRun needs the complete type
// to destroy it.
PlayDriver::~PlayDriver() = default;

fs::path PlayDriver::FreshCopy(const fs::path& source, const fs::path& dir) {
  corvane_core_test::DestroyEveryManager();
  // The old folder has to go first: a recursive copy without an overwrite option fails on a file
  // that already exists, and saves or logs of an earlier play would otherwise stay in the folder.
  fs::remove_all(dir);
  fs::copy(source, dir, fs::copy_options::recursive);
  return dir;
}

fs::path PlayDriver::Prepared(const fs::path& source, const std::string& name, GameFolder folder) {
  // Children of one check process have different ids but the same parent. With a check process 500
  // and children 501 and 502, a fresh play in 501 uses name_501, while a kept folder is name_500
  // for both, so the second child finds what the first one left.
  const pid_t owner = folder == GameFolder::fresh ? ::getpid() : ::getppid();
  const fs::path dir = fs::temp_directory_path() / (name + "_" + std::to_string(owner));
  // Both other kinds start from a new copy; they differ in the folder's name alone. The source is
  // not used when the last start's folder is taken over.
  if (folder != GameFolder::left_by_last_start) return FreshCopy(source, dir);
  corvane_core_test::DestroyEveryManager();
  // The expectation records a failure without stopping, so the path is returned even when the
  // folder is missing.
  EXPECT_TRUE(fs::exists(dir / "SaveData")) << "the last start left no game folder";
  return dir;
}

// The folder is not emptied: the settings and the command file are replaced, and whatever else is
// in it stays. Title and script name go into XML attributes as they are, so they must not hold a
// double quote, an ampersand or a less-than sign.
void PlayDriver::WriteSmallGame(const fs::path& dir, const std::string& title, const std::string& initial_script) {
  corvane_core_test::DestroyEveryManager();
  fs::create_directories(dir / "Data" / "Scripts");
  fs::create_directories(dir / "Data" / "Images");
  fs::create_directories(dir / "Config");
  std::ofstream(dir / "settings.xml") << R"(<Ferrowin><Settings writeDirectoryType="0" NovelTitle=")" << title
                                      << R"(" InitialScript=")" << initial_script
                                      << R"(" CommandFile="commands.xml" Width="64" Height="32" )"
                                         R"(disallowPopups="true"/><GameSettings/></Ferrowin>)";
  fs::copy_file(corvane_check::SourceTreePath("sample") / "Config" / "commands.xml", dir / "Config" / "commands.xml",
                fs::copy_options::overwrite_existing);
}

void PlayDriver::WriteGameWithSampleSettings(const fs::path& dir) {
  const fs::path sample = corvane_check::SourceTreePath("sample");
  corvane_core_test::DestroyEveryManager();
  fs::remove_all(dir);
  // Made before the copies below, since a recursive copy creates its target folder but not that
  // folder's missing parents: Data has to exist before Data/Fonts can be copied.
  fs::create_directories(dir / "Data" / "Scripts");
  fs::create_directories(dir / "Data" / "Images");
  fs::copy(sample / "settings.xml", dir / "settings.xml");
  fs::copy(sample / "Config", dir / "Config", fs::copy_options::recursive);
  fs::copy(sample / "Data" / "Fonts", dir / "Data" / "Fonts", fs::copy_options::recursive);
}

void PlayDriver::WritePicture(const fs::path& dir, const std::string& name, int width, int height,
                              const ColumnColour& colour) {
  // Four bytes a pixel, row after row. The colour depends on the column alone, so all rows are
  // alike: a 2 x 2 picture asks for columns 0, 1, 0, 1 and gives 16 bytes.
  std::vector<uint8_t> bytes;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 4> pixel = colour(x);
      bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
  // Opening the file does not create folders, so Data/Images has to exist already, as it does
  // after either of the two game writers above.
  std::ofstream(dir / "Data" / "Images" / name, std::ios::binary) << texture_checks::Png(width, height, 4, bytes);
}

// Builds the same path as Prepared does for a kept folder when it is given the check's process id,
// so the check itself can look into the folder its children share.
fs::path PlayDriver::SharedGameDir(const std::string& name, pid_t check_process) {
  return fs::temp_directory_path() / (name + "_" + std::to_string(check_process));
}

// App must not be called after this, nor Frame while Running still holds, because both go through
// the player pointer that is now null.
void PlayDriver::EndPlayer() { _player.reset(); }

CoreApp::MyApp& PlayDriver::App() { return _player->App(); }

// Reads the engine's own variable and not the player object, so it can be asked without a player.
// Once a close is requested, Frame and the run loops do nothing more.
bool PlayDriver::Running() { return !qor::CoreHelper::CoreVars().close_requested; }

namespace {

// The engine holds the left button and its last tick moved the key on. After a tick that did not run (a long
// frame is passed over) the press is still held where it was; one sent then would be handed on to after the
// next tick's update, and after a screen space let the key go there it would be a new press.
bool EngineHoldsClick() {
  // Without an input manager there is no state that speaks against the press, so it is sent again.
  if (!qor::CInputMgr::Exists()) return true;
  const std::optional<qor::KeyStateInfo> click = qor::CInputMgr::GetInstance().FindQorKeyStateInfo(L"l.click");
  // The comparison relies on the order of KeyState: the states up to and including pressed count
  // as held. A key without any recorded state counts as held too.
  return !click || (click->state <= qor::KeyState::pressed && !click->updated_this_frame);
}

}  // namespace

// The order matters: the held press is queued before the pass so that this pass handles it, the
// render count is taken around the pass, and the notes are looked for last, when the pass has made
// or removed its objects.
void PlayDriver::Frame() {
  // After a close request the two frame flags and the watches keep the values of the last pass
  // that ran.
  if (!Running()) return;
  // A button the engine let go while it is still down (a screen space opened or closed counts held keys as let
  // go) sends nothing more, as a real one does: the engine takes no new press from it.
  if (_button_held && _pointer && EngineHoldsClick()) {
    SDL_Event held{};
    held.type = SDL_MOUSEBUTTONDOWN;
    held.button.windowID = SDL_GetWindowID(App().GetWindow());
    held.button.button = SDL_BUTTON_LEFT;
    held.button.state = SDL_PRESSED;
    held.button.x = static_cast<Sint32>(_pointer->x);
    held.button.y = static_cast<Sint32>(_pointer->y);
    Push(held);
  }
  // Zero stands in while the render manager does not exist yet, so a pass that creates it and
  // draws still shows a changed count.
  const uint32_t drawn_before = qor::CRenderMgr::Exists() ? qor::CRenderMgr::GetInstance().RenderCalls() : 0;
  _player->App().exec();
  // Without a render manager the pass counts as drawn, which keeps UntilAFrameIsDrawn from running
  // through its whole bound for nothing.
  _last_frame_drawn = !qor::CRenderMgr::Exists() || qor::CRenderMgr::GetInstance().RenderCalls() != drawn_before;
  _pushed_since_frame = false;
  LookForNotes();
}

void PlayDriver::UntilAFrameIsDrawn() {
  // A frame is drawn at least 120 times a second of the player's clock; the bound only keeps a player that stopped
  // drawing from holding the check.
  for (int i = 0; i < 1000 && !_last_frame_drawn && Running(); ++i) Frame();
}

void PlayDriver::PushEvent(SDL_Event event) {
  Push(event);
  // Tells PushButton that an event is already waiting for the next frame: a press sent now skips
  // its wait, so that both are handled in the same frame.
  _pushed_since_frame = true;
}

// ---- what the frames showed of a note ----

struct PlayDriver::NoteWatch {
  std::wstring name;
  FrameTest lit;
  // Shared with the caller, so the result can still be read after the finished watch has been
  // erased from the list.
  std::shared_ptr<NoteSeen> seen;
  // The frame count of the renderer at the last look.
  uint32_t frames_drawn = 0;
};

std::shared_ptr<const PlayDriver::NoteSeen> PlayDriver::WatchNote(const wchar_t* name, FrameTest lit) {
  // Starts from the present frame count, so the frame already on screen when the watch begins is
  // not looked at as if it showed the note. Without a test, only the note's making and going are
  // recorded.
  NoteWatch watch{name, std::move(lit), std::make_shared<NoteSeen>(), qor::CRenderMgr::GetInstance().FramesDrawn()};
  // Taken before the watch is moved into the list, because the move leaves the local's pointer
  // empty.
  std::shared_ptr<const NoteSeen> seen = watch.seen;
  _note_watches.push_back(std::move(watch));
  return seen;
}

void PlayDriver::LookForNotes() {
  const uint32_t drawn = qor::CRenderMgr::GetInstance().FramesDrawn();
  for (NoteWatch& watch : _note_watches) {
    // The frame the note is made in may not be drawn (a save restarts the clocks, and the frame is not due then):
    // the frame on screen is then the one before it.
    const bool new_frame = drawn != watch.frames_drawn;
    // Updated even while the note is not there. If the count was 40 at the last look and the note
    // is made in a pass that draws nothing, it is still 40 and no pixels are read; the next drawn
    // frame makes it 41 and is looked at.
    watch.frames_drawn = drawn;
    const std::shared_ptr<qor::NObj> note = Find(watch.name.c_str());
    NoteSeen& seen = *watch.seen;
    if (!note) {
      // A note not found counts as gone only if an earlier look found it; one that has not been
      // made yet stays under watch.
      seen.gone = seen.made;
      continue;
    }
    seen.made = true;
    // These tests come before the screenshot because reading the whole frame back is the costly
    // step: it is skipped without a test, once a frame has passed, and when nothing new was drawn.
    if (!watch.lit || seen.lit || !new_frame) continue;
    const qor::CColour* colour = note->GetAbstractState().FindComponent<qor::CColour>();
    // An entry of -1 means that the note had no colour component in that frame.
    seen.alphas.push_back(colour ? colour->GetColour().a : -1);
    const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
    seen.lit = frame && watch.lit(*frame);
  }
  // Erased after the loop, since removing entries inside it would invalidate the loop's iterators.
  std::erase_if(_note_watches, [](const NoteWatch& watch) { return watch.seen->gone; });
}

std::ostream& operator<<(std::ostream& out, const PlayDriver::NoteSeen& seen) {
  out << (seen.made ? "made" : "never made") << (seen.lit ? ", lit" : ", never lit") << (seen.gone ? ", gone" : "")
      << "; its alpha in the frames drawn with it:";
  for (const int alpha : seen.alphas) out << " " << alpha;
  return out;
}

bool PlayDriver::RunUntil(const std::function<bool()>& done, double seconds) {
  // The limit is stretched by the wait scale: 15 seconds at a scale of 2 become 30.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds * WaitScale());
  while (Clock::now() < end && Running()) {
    // Asked before each frame, so a condition that already holds costs no frame and the state it
    // was found in is not moved on.
    if (done()) return true;
    Frame();
  }
  // Asked once more after the time is up or the player closed, so that what the last frame brought
  // about still counts.
  return done();
}

void PlayDriver::RunFor(double seconds) {
  // A span of the player's clock: the load does not lengthen it.
  const auto end = Clock::now() + std::chrono::duration<double>(seconds * BuildScale());
  while (Running() && Clock::now() < end) Frame();
}

void PlayDriver::RunFrames(int frames) {
  for (int i = 0; i < frames && Running(); ++i) Frame();
}

std::string PlayDriver::Quit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  // Five seconds is the upper bound: the loop ends as soon as the quit event has made Running
  // false.
  RunFor(5.0);
  // The player is destroyed before the files are read, so that what it writes while ending is in
  // them.
  EndPlayer();
  std::stringstream text;
  for (const char* file : {"stderr.txt", "debug.txt"}) text << std::ifstream(_dir / file).rdbuf();
  return text.str();
}

// ---- what the player sees ----

std::shared_ptr<qor::NObj> PlayDriver::Find(const wchar_t* name) {
  // Null before the object manager exists, so a condition given to RunUntil may ask for an object
  // from the first frame on.
  return qor::CObjMgr::Exists() ? qor::CObjHelper::getObjWithName(name) : nullptr;
}

std::shared_ptr<qor::NTextbox> PlayDriver::TextObj(const wchar_t* name) {
  // Null too when an object of that name exists but is not a text box.
  return std::dynamic_pointer_cast<qor::NTextbox>(Find(name));
}

std::wstring PlayDriver::Text(const wchar_t* name) {
  const std::shared_ptr<qor::NTextbox> box = TextObj(name);
  return box ? box->GetState().text : std::wstring();
}

// Without a main script this answers PARSE_CONT, which matches neither of the states that
// WaitsAtLine and ShowsButtons ask for, so both are false then.
qor::ParserState PlayDriver::MainState() {
  if (!qor::CParserMgr::Exists() || !qor::CParserMgr::GetInstance().HasMainParser())
    return qor::ParserState::PARSE_CONT;
  return qor::CParserMgr::GetInstance().GetParsers().back()->getParserState();
}

bool PlayDriver::WaitsAtLine() {
  const std::shared_ptr<qor::NTextbox> box = TextObj(L"dialogue_box");
  // The text must not be empty, because a box can exist and display nothing before its first line,
  // with the script state already matching.
  return box && MainState() == qor::ParserState::PARSE_FIN && !box->IsDisplayingText() && !box->GetState().text.empty();
}

bool PlayDriver::ShowsButtons(std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names)
    if (!Find(name)) return false;
  return MainState() == qor::ParserState::WAIT_BTNSEL;
}

// The name is matched anywhere in the path, so it has to be specific enough to pick one script.
// The manager's list keeps ownership: do not hold the pointer over frames in which the script may
// end.
qor::Parser* PlayDriver::ScriptOf(const wchar_t* file) {
  if (!qor::CParserMgr::Exists()) return nullptr;
  for (const std::shared_ptr<qor::Parser>& parser : qor::CParserMgr::GetInstance().GetParsers())
    if (parser->getCurScriptFilepath().find(file) != std::wstring::npos) return parser.get();
  return nullptr;
}

double PlayDriver::OwnNumber(const wchar_t* file, const wchar_t* name) {
  qor::Parser* parser = ScriptOf(file);
  if (parser == nullptr) return -1;
  const qor::VNVarTable& locals = parser->_vars.getCurVal(true);
  const auto it = locals.find(name);
  // A missing variable, one that is not a number and one that really holds -1 all give -1, so this
  // suits variables that are never -1 themselves. Number has the same limit.
  return it == locals.end() || !it->second.value->IsNumber() ? -1 : it->second.GetNumber();
}

double PlayDriver::Number(const wchar_t* variable) {
  const std::shared_ptr<Calc::Token> value = qor::CVarParserMgr::GetInstance().getVariableValue(variable, false);
  return value && value->IsNumber() ? value->GetNumber() : -1.0;
}

namespace {

// A rectangle of the last frame drawn, in game pixels from the top-left corner, read back alone: a whole frame's
// read takes an instrumented build a tenth of a second or more (a loaded machine several times that), which passes
// on the player's clock before the next frame, so that a blink or a fade could pass between two looks. Pixels
// outside the frame are clear black.
class FrameArea {
 public:
  FrameArea(int left, int top, int width, int height) {
    const qor::GL::RenderTarget target = qor::CRenderMgr::GetInstance().GetFrameTarget();
    // The bounds are all still zero here, so At answers clear black for every place.
    if (!target.framebuffer) return;
    const qor::GL::Viewport frame = target.framebuffer->viewport();
    _left = std::max(left, 0);
    _top = std::max(top, 0);
    // The rectangle is cut to the frame: left -2 with a width of 5 keeps columns 0 to 2, that is
    // _left 0 and _right 3. At still takes the uncut game coordinates.
    _right = std::min(left + width, frame.size.x);
    _bottom = std::min(top + height, frame.size.y);
    if (_left >= _right || _top >= _bottom) return;
    // The target keeps the frame's top row last, as GL counts rows from the bottom.
    _pixels = target.framebuffer->read(
        {{frame.offset.x + _left, frame.offset.y + frame.size.y - _bottom}, {_right - _left, _bottom - _top}});
  }

  CoreMath::Colour At(int x, int y) const {
    if (x < _left || x >= _right || y < _top || y >= _bottom || _pixels.bytes.empty()) return {0, 0, 0, 0};
    // Turns the row counted from the top into the read's row from the bottom. With _top 4, _bottom
    // 12 and 20 columns, y 11 is row 0 and y 4 is row 7, so the leftmost pixel of the top row
    // starts at byte 7 * 20 * 4 = 560.
    const std::size_t row = static_cast<std::size_t>(_bottom - 1 - y);
    const std::size_t index =
        (row * static_cast<std::size_t>(_right - _left) + static_cast<std::size_t>(x - _left)) * 4;
    const uint8_t* pixel = _pixels.bytes.data() + index;
    return {static_cast<float>(pixel[0]), static_cast<float>(pixel[1]), static_cast<float>(pixel[2]),
            static_cast<float>(pixel[3])};
  }

 private:
  int _left = 0;
  int _top = 0;
  int _right = 0;
  int _bottom = 0;
  qor::GL::Image _pixels;
};

// Each channel has to be above 220, so exactly 220 is not light; alpha is not looked at.
bool IsLight(const CoreMath::Colour& c) { return c.r > 220 && c.g > 220 && c.b > 220; }

}  // namespace

// Each call is a read-back of its own, so for many pixels of one frame CountPixels is the cheaper
// way.
CoreMath::Colour PlayDriver::Pixel(int x, int y) { return FrameArea(x, y, 1, 1).At(x, y); }

int PlayDriver::LightPixels(int left, int top, int width, int height) {
  return CountPixels(left, top, width, height, [](int, int, const CoreMath::Colour& c) { return IsLight(c); });
}

int PlayDriver::CountPixels(int left, int top, int width, int height, const PixelTest& test) {
  const FrameArea area(left, top, width, height);
  int count = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      if (test(x, y, area.At(x, y))) ++count;
  return count;
}

int PlayDriver::LightPixelsOf(qor::Texture* picture, int left, int top, int width, int height) {
  if (!picture) return 0;
  int count = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      // A place for which the picture gives no colour is taken as clear black and so is not
      // counted.
      if (IsLight(picture->getPixelColour({x, y}).value_or(CoreMath::Colour{0, 0, 0, 0}))) ++count;
    }
  return count;
}

int PlayDriver::NotPanelPixels(int left, int top, int width, int height) {
  const FrameArea area(left, top, width, height);
  // The panel's fill is 16, 24, 48 with a tolerance of 6 on each channel, so red passes from 10 to
  // 22, green from 18 to 30 and blue from 42 to 54. One channel outside its range is enough to
  // count the pixel. Places outside the frame are black and count as well, so keep the rectangle
  // inside it.
  const auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
  int count = 0;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) {
      const CoreMath::Colour c = area.At(x, y);
      if (!near(c.r, 16) || !near(c.g, 24) || !near(c.b, 48)) ++count;
    }
  return count;
}

PlayDriver::Area PlayDriver::AreaOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = Find(name);
  const Point centre = CentreOf(name);
  // CentreOf marks a missing object or transform with -1, and a negative x is read as that mark,
  // so an object whose centre lies left of the game area gives an empty area too.
  if (!obj || centre.x < 0) return {};
  const qor::CSpriteAnimationCtrl* sprite = obj->GetAbstractState().FindComponent<qor::CSpriteAnimationCtrl>();
  if (!sprite) return {};
  const CoreMath::Vector2<int> size = sprite->GetCurrentTextureInfo().render_size;
  // Half the size is rounded down, and the far edges are added from the near ones so that the full
  // size is kept: centre 100 and width 41 give left 80 and right 121.
  const int left = static_cast<int>(centre.x) - size.x / 2;
  const int top = static_cast<int>(centre.y) - size.y / 2;
  return {left, top, left + size.x, top + size.y};
}

std::vector<PlayDriver::Area> PlayDriver::LetteringLines(int top, int bottom) {
  constexpr int kGapInLine = 8;
  const std::shared_ptr<qor::Texture> frame = qor::CRenderMgr::GetInstance().GetScreenshot();
  std::vector<Area> lines;
  if (!frame) return lines;
  const int width = frame->getSize().x;
  for (int y = top; y < bottom; ++y) {
    // Start values that any light pixel replaces; right stays -1 in a row without one, which is
    // how the row is skipped below.
    int left = width;
    int right = -1;
    for (int x = 0; x < width; ++x) {
      const CoreMath::Colour c = frame->getPixelColour({x, y}).value_or(CoreMath::Colour{0, 0, 0, 0});
      // The same threshold as IsLight, turned round.
      if (c.r <= 220 || c.g <= 220 || c.b <= 220) continue;
      left = std::min(left, x);
      right = std::max(right, x + 1);
    }
    if (right < 0) continue;
    // The band's bottom is one past its last light row. A band whose last light row is 20 has
    // bottom 21: row 29 still joins it, after eight empty rows, and row 30 begins a new one.
    if (lines.empty() || y > lines.back().bottom + kGapInLine) {
      lines.push_back({left, y, right, y + 1});
      continue;
    }
    Area& line = lines.back();
    // The band takes the widest span of its rows, since a single row of lettering rarely reaches
    // both ends of the line.
    line.left = std::min(line.left, left);
    line.right = std::max(line.right, right);
    line.bottom = y + 1;
  }
  return lines;
}

// The edges are half open, so a line that only touches the area is outside it: with an area from
// column 10 to 20, a line from 20 to 30 is outside, and one from 15 to 25 in the same rows is
// neither. The empty area that AreaOf gives for a missing object makes lines in the frame count as
// outside, so check for it first.
bool PlayDriver::WhollyInsideOrOutside(const Area& line, const Area& area) {
  const bool inside =
      line.left >= area.left && line.right <= area.right && line.top >= area.top && line.bottom <= area.bottom;
  const bool outside =
      line.right <= area.left || line.left >= area.right || line.bottom <= area.top || line.top >= area.bottom;
  return inside || outside;
}

// ---- what the player writes ----

std::string PlayDriver::Stderr() const {
  // Text still in the stream's buffer is not in the file yet, so it is flushed before the file is
  // read.
  std::fflush(stderr);
  return ReadAll(_dir / "stderr.txt");
}

std::vector<std::string> PlayDriver::TroubleLines(const std::string& log) {
  std::vector<std::string> trouble;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // The marks are looked for anywhere in the line and with exact case.
    const bool wrong = line.find("(warning)") != std::string::npos || line.find("FAILED") != std::string::npos ||
                       line.find("DOES NOT EXIST") != std::string::npos;
    // The known lines must match in full, so the same text with anything added is still trouble.
    // The slow frame's note is matched by its beginning, because the rest of it varies.
    const bool expected = std::any_of(kExpectedLogLines.begin(), kExpectedLogLines.end(),
                                      [&line](std::string_view known) { return line == known; }) ||
                          line.starts_with(kSlowFrameLine);
    if (wrong && !expected) trouble.push_back(line);
  }
  return trouble;
}

void PlayDriver::ExpectQuietLog() const {
  const std::string log = ReadAll(_dir / "debug.txt");
  // Without this a missing log would pass as a quiet one, since an empty text has no trouble
  // lines.
  EXPECT_FALSE(log.empty()) << "no debug.txt in the game folder";
  // Each line is a failure of its own, and none stops the check, so one run reports them all along
  // with the pop-ups below.
  for (const std::string& line : TroubleLines(log)) ADD_FAILURE() << "debug.txt: " << line;
  const std::string popups = Stderr();
  EXPECT_EQ(popups.find("[Corvane]"), std::string::npos) << popups;
}

// ---- what the player does ----

PlayDriver::Point PlayDriver::WindowPoint(Point game) {
  return qor::CInputMgr::GetInstance().QorPositionToWindowPosition(game);
}

PlayDriver::Point PlayDriver::CentreOf(const wchar_t* name) {
  const std::shared_ptr<qor::NObj> obj = Find(name);
  if (!obj) return {-1, -1};
  qor::CTransform* transform = obj->ChangeAbstractStateInPlace().FindComponent<qor::CTransform>();
  if (!transform) return {-1, -1};
  const CoreMath::Vector3 centre = transform->GetWorldCentreQor();
  return {centre.x, centre.y};
}

void PlayDriver::PushMotion(Point window) {
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.windowID = SDL_GetWindowID(App().GetWindow());
  motion.motion.x = static_cast<Sint32>(window.x);
  motion.motion.y = static_cast<Sint32>(window.y);
  Push(motion);
  _pushed_since_frame = true;
  // The unrounded point is kept while the event carries whole pixels: 10.7 is sent as 10. ClickAt
  // compares with this kept value, so a repeated click at the same game point finds an exact
  // match.
  _pointer = window;
}

void PlayDriver::PushButton(Uint32 type, Point window) {
  // Only a press waits. With an event already queued, waiting would run frames that use it up
  // before the press and part what was meant to arrive together.
  if (type == SDL_MOUSEBUTTONDOWN && !_pushed_since_frame) UntilAFrameIsDrawn();
  SDL_Event button{};
  button.type = type;
  button.button.windowID = SDL_GetWindowID(App().GetWindow());
  button.button.button = SDL_BUTTON_LEFT;
  button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  button.button.clicks = 1;
  button.button.x = static_cast<Sint32>(window.x);
  button.button.y = static_cast<Sint32>(window.y);
  Push(button);
  Frame();
  Frame();
}

void PlayDriver::PressAndRelease(Point window) {
  for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) PushButton(type, window);
}

void PlayDriver::PressAt(Point game) {
  MoveTo(game);
  // The move's own frame may not have been drawn, and the object under the pointer has to be on
  // screen before the press.
  UntilAFrameIsDrawn();
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.windowID = SDL_GetWindowID(App().GetWindow());
  button.button.button = SDL_BUTTON_LEFT;
  button.button.state = SDL_PRESSED;
  button.button.clicks = 1;
  // Worked out after the waiting frames, so it follows the window's layout at the time of the
  // press.
  const Point window = WindowPoint(game);
  button.button.x = static_cast<Sint32>(window.x);
  button.button.y = static_cast<Sint32>(window.y);
  Push(button);
  Frame();
  // Set only after the first frame, so that frame carries just the one press; from the second on,
  // Frame sends it again while the engine holds it.
  _button_held = true;
  Frame();
}

void PlayDriver::Release() {
  // Cleared before the release is sent, or the frames inside PushButton could queue the press
  // again beside it.
  _button_held = false;
  PushButton(SDL_MOUSEBUTTONUP, _pointer.value_or(Point{0, 0}));
}

void PlayDriver::Drag(Point from, Point to) {
  PressAt(from);
  // The motion also moves the kept pointer, so presses that Frame sends again during the drag
  // carry the new place and not the starting one.
  PushMotion(WindowPoint(to));
  Frame();
  Frame();
  Release();
}

void PlayDriver::MoveTo(Point game) {
  PushMotion(WindowPoint(game));
  Frame();
}

void PlayDriver::ClickAt(Point game) {
  const Point window = WindowPoint(game);
  // Exact comparison works because the same game point converts to the same window point as long
  // as the window's layout is unchanged; if that changes, the pointer is moved again.
  if (!_pointer || _pointer->x != window.x || _pointer->y != window.y) MoveTo(game);
  PressAndRelease(window);
}

void PlayDriver::Key(SDL_Keycode key) { Keys({key}); }

void PlayDriver::Wheel(int steps) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = SDL_GetWindowID(App().GetWindow());
  // Positive steps turn the wheel away from the user, as SDL counts them with the normal direction
  // set below.
  event.wheel.y = steps;
  event.wheel.preciseY = static_cast<float>(steps);
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  Push(event);
  Frame();
  Frame();
}

void PlayDriver::Keys(std::initializer_list<SDL_Keycode> keys) {
  // The events of one kind are all pushed before a frame runs. For keys A and B, both presses are
  // handled in one frame, a second frame follows, and then both releases go the same way, in the
  // same order as the presses.
  for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
    for (const SDL_Keycode key : keys) {
      SDL_Event event{};
      event.type = type;
      event.key.windowID = SDL_GetWindowID(App().GetWindow());
      event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.sym = key;
      // Looked up from the key code by SDL's current keyboard layout, so that both fields of the
      // event name the same key.
      event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
      Push(event);
    }
    Frame();
    Frame();
  }
}

void PlayDriver::PushQuit() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
}

// The quit is handled before this returns, whereas PushQuit leaves the next frame to the caller.
// The player object stays until EndPlayer or the destructor.
void PlayDriver::CloseWindow() {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  Frame();
}

}  // namespace corvane_test
