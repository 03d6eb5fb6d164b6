// NMovie (type movie): a scene object that shows an MPEG-1 file from "Movies/" with its sound, placed, coloured
// and layered like any object. It owns the video buffer that decodes, sounds and draws it, keeps the movie's
// per-line settings (stream, chroma key, what is shown after the end), follows the master volume and lets a
// parser that waits for the movie read on. Made by the movie commands and by loading a save.
#pragma once

#include <cstdint>
#include <memory>

#include "80.Obj/00/StateObj.h"
#include "90.Utility/Math/Colour.h"

class NStream;

namespace qor {

class VideoBufferAbstract;

// The movie's state per script line: the renderable, transform, colour, playable, volume and tween controller
// components and the settings below. A copy shares the stream.
struct sMovie : NState_Abstract {
  sMovie();

  std::shared_ptr<NStream> _stream;
  bool chromakey_use = false;
  bool chromakey_debug = false;
  // 0 to 255 per channel; only red, green and blue are used.
  CoreMath::Colour chromakey{255, 255, 255, 255};
  float similarity = 0;
  float smoothness = 0;
  float spill = 0;
  // After the end of a movie that does not loop: 0 shows nothing more, any other value keeps the last picture.
  int32_t on_finish_display_type = 0;
};

class NMovie : public StateObj<sMovie> {
 public:
  // Shows nothing until a file is loaded; its play state is not_started.
  explicit NMovie(const tstring& name);
  ~NMovie() override;

  static std::shared_ptr<NMovie> Create(const tstring& name);

  // Links the play state to the video buffer and sets it to not_started.
  void SetupPlayable();
  // The video buffer; null (a failed check) before the first load.
  VideoBufferAbstract* GetMovie();
  // The first load of this object: opens the file (a project path), sizes the bounds to the picture, starts it
  // and takes its first picture. False, logged, when the file is missing or cannot be played.
  bool loadMovieFromFile(const tstring& path, bool repeat);
  // Switches a loaded movie to another file of the same picture size, from its first frame; true at once for
  // the file already shown. On failure the current movie plays on.
  bool updateMovieToFile(const tstring& path);
  // The project path of the current state's stream; empty without one.
  tstring GetStateFilepath();
  bool GetRepeat() const { return _repeat; }

  // Follows a step back in the script, sets the gain from the volume and the master volume, and lets a parser
  // waiting for the movie read on once it has finished and no tween runs on it.
  void Update() override;
  // The video buffer's frame step (decoding, sound, the picture into the textures): only a movie that the frame
  // draws advances.
  void Update_Render() override;
  // Draws the picture the frame step left.
  void Render() override;
  void OnEnable() override;
  // Dying pauses the movie; otherwise (killed) it stops and goes back to its start.
  void OnDisable() override;

  // The common object part, then "properties": file, repeat, chroma key, finish type.
  void SaveToData(pugi::xml_node obj_node) override;
  // Restarts the saved movie from its first frame with its settings and saved play state.
  static std::shared_ptr<NMovie> CreateFromData(pugi::xml_node obj_node);

 private:
  // Fetches the file and opens it in the buffer, keeping its stream in `stream`; false after the log line when
  // it cannot be fetched or played.
  static bool OpenInto(VideoBufferAbstract& buffer, const tstring& path, bool repeat, std::shared_ptr<NStream>& stream);

  bool _repeat = false;
  std::unique_ptr<VideoBufferAbstract> _movie;
};

}  // namespace qor
