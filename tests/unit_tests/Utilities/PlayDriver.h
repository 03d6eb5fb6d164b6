// PlayDriver: a game played as a player plays it, for the play-through checks of the sample and the starter and
// the player checks on small games of their own: the player on a prepared game folder, run one loop iteration at a
// time, what it shows (objects, lines, buttons, variables, pixels) and the pointer, key and wheel events a player
// sends through SDL's queue.
#pragma once

#include <SDL.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "90.Utility/Math/Colour.h"
#include "90.Utility/Math/Vector.h"

namespace CoreApp {
class MyApp;
}
namespace qor {
class NObj;
class NTextbox;
class Texture;
}  // namespace qor

namespace corvane_test {

class PlayerRun;

// A dialogue line as the player sees it.
struct ShownLine {
  std::wstring speaker;
  std::wstring text;
};

// The game folder a play starts on: a fresh copy of the game that goes with the play, or one that a play in an
// earlier child of the same check keeps for the next start of the game, which starts on it and removes it.
enum class GameFolder { fresh, kept_for_next_start, left_by_last_start };

class PlayDriver {
 public:
  using Point = CoreMath::Vector2<float>;

  // Starts the player on the folder (its read and write directory); its standard error (where pop-ups are written
  // too) goes to the folder's stderr.txt.
  explicit PlayDriver(const std::filesystem::path& dir);
  ~PlayDriver();
  PlayDriver(const PlayDriver&) = delete;
  PlayDriver& operator=(const PlayDriver&) = delete;

  // Every manager of the check process gone, then the folder made a fresh copy of the source; gives the folder.
  static std::filesystem::path FreshCopy(const std::filesystem::path& source, const std::filesystem::path& dir);
  // The folder of the play `name` on a copy of the game in `source`, below the temporary folder, as the play
  // starts on it (see GameFolder). A folder kept for the next start is named for the check process, the parent of
  // every play's child.
  static std::filesystem::path Prepared(const std::filesystem::path& source, const std::string& name,
                                        GameFolder folder);

  // ---- a small game a check writes ----
  // A game of 64 x 32 pixels in the folder, with the sample's command file (the words of the command options): its
  // settings name the game and its first script. Every manager of the check process is gone first.
  static void WriteSmallGame(const std::filesystem::path& dir, const std::string& title,
                             const std::string& initial_script);
  // A game in the folder (emptied first) with the sample's settings, configuration and fonts, and empty Data/Scripts
  // and Data/Images for the check to fill. Every manager of the check process is gone first.
  static void WriteGameWithSampleSettings(const std::filesystem::path& dir);
  // A picture in the game's Data/Images, each pixel's colour (RGBA) given by its column.
  using ColumnColour = std::function<std::array<uint8_t, 4>(int x)>;
  static void WritePicture(const std::filesystem::path& dir, const std::string& name, int width, int height,
                           const ColumnColour& colour);
  // The folder a check's starts share: named for the check process, the parent of each start's child process.
  static std::filesystem::path SharedGameDir(const std::string& name, pid_t check_process);

  CoreApp::MyApp& App();
  const std::filesystem::path& Dir() const { return _dir; }
  static bool Running();

  // One pass of the player's loop: its events, the engine's tick and the drawing.
  void Frame();
  // Frames until the condition holds, for at most that many seconds of the player's own time (longer where the
  // engine runs slower: see corvane_test::WaitScale).
  bool RunUntil(const std::function<bool()>& done, double seconds = 15.0);
  void RunFor(double seconds);
  // A number of frames, whatever time they take.
  void RunFrames(int frames);
  // Ends the player with SDL's quit event and gives back what it logged (standard error, then debug.txt).
  std::string Quit();

  // ---- what the player sees ----

  static std::shared_ptr<qor::NObj> Find(const wchar_t* name);
  static std::shared_ptr<qor::NTextbox> TextObj(const wchar_t* name);
  // The text of a text box; empty when there is none of that name.
  static std::wstring Text(const wchar_t* name);
  // The state of the script on top of the stack: the one the player's input is waited for in.
  static qor::ParserState MainState();
  // The story waits for the player at a dialogue line whose text is fully shown.
  static bool WaitsAtLine();
  // Buttons the player can see and click: they exist and the script waits for a button of their group.
  static bool ShowsButtons(std::initializer_list<const wchar_t*> names);
  static bool ShowsTitle() { return ShowsButtons({L"title_start", L"title_quit"}); }
  // A script variable's number; -1 when it holds none.
  static double Number(const wchar_t* variable);
  // The running script whose file path holds `file` (the first made); none without one.
  static qor::Parser* ScriptOf(const wchar_t* file);
  // A number of that script's own variables; -1 when the script or the number is missing.
  static double OwnNumber(const wchar_t* file, const wchar_t* name);
  // A pixel of the last frame drawn, in game pixels from the top-left corner; clear black outside it.
  static CoreMath::Colour Pixel(int x, int y);
  // Light pixels (text) inside a rectangle of the last frame, or of a picture.
  static int LightPixels(int left, int top, int width, int height);
  static int LightPixelsOf(qor::Texture* picture, int left, int top, int width, int height);
  // Pixels inside a rectangle of the last frame that pass the test (given each pixel's place and colour), the
  // rectangle read back once.
  using PixelTest = std::function<bool(int x, int y, const CoreMath::Colour& colour)>;
  static int CountPixels(int left, int top, int width, int height, const PixelTest& test);
  // Pixels inside a rectangle of the last frame that are not the screens' panel's plain fill: where the panel
  // shows nothing of its own, anything else is something behind it showing through.
  static int NotPanelPixels(int left, int top, int width, int height);

  // A rectangle of the game area: from left, top up to (not including) right, bottom.
  struct Area {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
  };
  friend void PrintTo(const Area& area, std::ostream* out) {
    *out << area.left << " " << area.top << " to " << area.right << " " << area.bottom;
  }
  // Where the object's picture is drawn (its transform's centre and its picture's size); empty when it has none.
  static Area AreaOf(const wchar_t* name);
  // The lines of light lettering (text) in the rows from top to bottom of the last frame: each band of rows with
  // light pixels (gaps of a few rows, as between a letter and its dot, belong to the band), with the columns its
  // light pixels span.
  static std::vector<Area> LetteringLines(int top, int bottom);
  // The line lies wholly inside the area, or wholly outside it: nothing of it sticks out of the area's edge.
  static bool WhollyInsideOrOutside(const Area& line, const Area& area);

  // ---- what the frames showed of a note ----

  // A note the game shows for a moment: a text that fades out and is then gone. It lasts a set time of the player's
  // clock, and a slow build's frames, or the check's own looks at their pixels, can pass over all of it while the
  // check waits for something else, so it is watched rather than waited for: from the watch's start on, every
  // frame the player runs (those of clicks and keys too) looks for it. While it is there, each frame drawn is also
  // looked at with `lit` (given that frame's pixels), until one passes: each look reads the whole frame back, which
  // a slow build pays for on the player's clock, so frames that were not drawn are not looked at.
  struct NoteSeen {
    bool made = false;
    bool lit = false;
    // Made, then gone: the watch has ended.
    bool gone = false;
    // The note's alpha in each frame drawn while it was there, up to the one that passed `lit`, for the message
    // of a check that finds no lit frame.
    std::vector<int> alphas;
  };
  using FrameTest = std::function<bool(qor::Texture& frame)>;
  std::shared_ptr<const NoteSeen> WatchNote(const wchar_t* name, FrameTest lit = {});

  // ---- what the player writes ----

  // Whatever standard error received: pop-ups are written there too.
  std::string Stderr() const;
  // The lines of a log that say something went wrong: warnings, files that could not be read and variables read
  // before anything set them, but for the lines every start writes and a slow machine's note of a long frame.
  static std::vector<std::string> TroubleLines(const std::string& log);
  // The game's own scripts log no warning and no error: debug.txt holds no trouble line, and no error was raised
  // as a pop-up (an error line is written to standard error too).
  void ExpectQuietLog() const;

  // ---- what the player does ----

  // A game position as the window shows it (the picture is letterboxed into the window).
  static Point WindowPoint(Point game);
  // The centre of the object's transform in game positions; (-1, -1) when it has none.
  static Point CentreOf(const wchar_t* name);
  // The pointer's move to the window point, not yet handled.
  void PushMotion(Point window);
  // Frames until one of them was drawn, unless the last one was: a player presses on what the window shows, and
  // the engine takes no press on an object the window has not shown yet. Every press waits for this itself, but
  // for one sent with other events pushed before it in the same frame, which waits before those.
  void UntilAFrameIsDrawn();
  // Pushes one event for the next frame as it is, with no wait: for a press that must come before the window shows
  // what the last frame made.
  void PushEvent(SDL_Event event);
  // A left press at the window point, then its release, two frames each.
  void PressAndRelease(Point window);
  void MoveTo(Point game);
  // A click where the pointer already is sends no move first, as a player clicks again without moving: no frame
  // passes between the check that decided the click and the press (a line's reveal may end in one slow frame).
  void ClickAt(Point game);
  // The left button pressed at the game point (the pointer moved there first) and held, two frames; let go where
  // the pointer is, two frames. The engine asks the window system whether a button it takes as held still is, and
  // a pushed event cannot tell the window system so: while held, the press is sent again with every frame.
  void PressAt(Point game);
  void Release();
  // A press at one game point, the pointer moved to the other with the button held and the release there: two
  // frames each.
  void Drag(Point from, Point to);
  // A key's press and release, two frames each.
  void Key(SDL_Keycode key);
  // Keys pressed together in one frame, then let go together: two frames each.
  void Keys(std::initializer_list<SDL_Keycode> keys);
  // SDL's quit event (the window's close button), handled in the next frame with whatever else comes in it.
  void PushQuit();
  void Wheel(int steps);
  // The window's close button: SDL's quit event, then one frame.
  void CloseWindow();

 protected:
  // Ends the player first, for checks of what it left behind (its log is whole then).
  void EndPlayer();

 private:
  std::filesystem::path _dir;
  // Where the last move put the pointer, in window positions.
  std::optional<Point> _pointer;
  // One left-button event at the window point, then two frames.
  void PushButton(Uint32 type, Point window);
  // A press held (PressAt, until Release).
  bool _button_held = false;
  // Whether the last frame drew the window, and whether an event was pushed since it.
  bool _last_frame_drawn = false;
  bool _pushed_since_frame = false;
  std::unique_ptr<PlayerRun> _player;
  struct NoteWatch;
  std::vector<NoteWatch> _note_watches;
  void LookForNotes();
};

// What the watch saw, as a check's message: the alphas of the frames drawn with the note.
std::ostream& operator<<(std::ostream& out, const PlayDriver::NoteSeen& seen);

}  // namespace corvane_test
