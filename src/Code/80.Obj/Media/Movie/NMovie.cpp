// The movie object: its state, loading and switching files, the frame steps, the play-state link to its video
// buffer and the release of a parser waiting for it.
#include "80.Obj/Media/Movie/NMovie.h"

#include <fmt/xchar.h>

#include "00.Core/CoreHelper.h"
#include "80.Obj/Media/SystemVolume.h"
#include "81.Components/Buffers/VideoBuffer/VideoBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Time/SteadyClock.h"

namespace qor {

namespace {

// Every parser waiting for a movie (with or without the right click) reads on, whichever parser is current.
void ReleaseMovieWait() {
  if (!CParserMgr::Exists()) return;
  for (const std::shared_ptr<Parser>& parser : CParserMgr::GetInstance().GetParsers()) {
    const ParserState state = parser->getParserState();
    if (state == ParserState::WAIT_MOVIEFIN || state == ParserState::WAIT_MOVIEFIN_FREE)
      parser->setParserState(ParserState::PARSE_CONT);
  }
}

VideoBuffer* AsVideoBuffer(VideoBufferAbstract* buffer) { return dynamic_cast<VideoBuffer*>(buffer); }

}  // namespace

sMovie::sMovie() {
  AddComponent<CRenderable>();
  AddComponent<CTransform>();
  AddComponent<CColour>();
  AddComponent<CPlayable>(PlayState::not_started);
  AddComponent<CVolume>(100.0f);
  AddComponent<CTweenCtrl>();
}

NMovie::NMovie(const tstring& name) : StateObj<sMovie>(NType::movie, name) { SetupPlayable(); }

NMovie::~NMovie() {
  OnDisable();
  ReleaseMovieWait();
  _movie.reset();
}

std::shared_ptr<NMovie> NMovie::Create(const tstring& name) { return std::make_shared<NMovie>(name); }

void NMovie::SetupPlayable() {
  CPlayable& playable = ChangeStateInPlace().GetComponent<CPlayable>();
  playable.SetPlayStateGetter([this] {
    if (!_movie) return PlayState::not_started;
    const PlayState src_status = _movie->GetPlayState();
    if ((src_status == PlayState::unknown || src_status == PlayState::not_started) && !IsRunStateUnchanged()) {
      TECORE_CHECK(src_status != PlayState::unknown && src_status != PlayState::not_started);
      return PlayState::stopped;
    }
    return src_status;
  });
  playable.SetOnPlayStateChange([this](PlayState state) {
    if (!_movie) return;
    if (state == PlayState::stopped) _movie->Stop();
    if (state == PlayState::paused) _movie->Pause();
    if (state == PlayState::playing) _movie->Play();
  });
  playable.SetPlayState(PlayState::not_started);
}

VideoBufferAbstract* NMovie::GetMovie() {
  TECORE_CHECK(_movie);
  return _movie.get();
}

tstring NMovie::GetStateFilepath() {
  const std::shared_ptr<NStream>& stream = GetState()._stream;
  return stream ? NHelper::s2ws(stream->getFilepathFromQorRoot()) : tstring();
}

bool NMovie::OpenInto(VideoBufferAbstract& buffer, const tstring& path, bool repeat, std::shared_ptr<NStream>& stream) {
  // The path may come from a save file: the stream manager keeps it inside the game's folders.
  stream =
      CStreamLoadMgr::Exists() ? CStreamLoadMgr::GetInstance().get_stream(path, StreamLifetime::temporary) : nullptr;
  if (!stream) {
    LogOrConsole(kLogError, fmt::format(L"[NMovie::loadMovieFromFile] getstream FAILED. filepath: {}", path));
    return false;
  }
  // The stream's bytes are never changed, so the buffer shares them instead of copying them.
  if (!buffer.openFromStream(stream, repeat)) {
    // A movie refused for its declared size has said so in its own line.
    if (!buffer.wasRefused())
      LogOrConsole(kLogError, fmt::format(L"[NMovie::loadMovieFromFile] openFromStream FAILED. filepath: {}", path));
    return false;
  }
  return true;
}

bool NMovie::loadMovieFromFile(const tstring& path, bool repeat) {
  const int64_t start = qor::SteadyNowNs();
  sMovie& state = ChangeState(NStateGetMethod::PUSH);
  CPlayable& playable = state.GetComponent<CPlayable>();
  if (playable.GetPlayState() != PlayState::not_started) {
    TECORE_CHECK(playable.GetPlayState() == PlayState::not_started);
    return false;
  }
  if (_movie) {
    TECORE_CHECK(!_movie);
    return false;
  }
  // A failed load keeps the unopened buffer, which stays silent and draws nothing.
  _movie = std::make_unique<VideoBuffer>();
  std::shared_ptr<NStream> stream;
  if (!OpenInto(*_movie, path, repeat, stream)) return false;
  state._stream = std::move(stream);
  _repeat = repeat;
  _movie->SetVolume(0);
  const glm::ivec2 size = AsVideoBuffer(_movie.get())->GetSize();
  state.GetComponent<CTransform>().SetBoundsCentred({static_cast<float>(size.x), static_cast<float>(size.y)});
  playable.SetPlayState(PlayState::playing);
  _movie->Advance(state);
  NHelper::CalcTimePassed(start, L"");
  return true;
}

bool NMovie::updateMovieToFile(const tstring& path) {
  const int64_t start = qor::SteadyNowNs();
  VideoBuffer* current = AsVideoBuffer(GetMovie());
  if (current == nullptr) return false;
  if (current->HasStream() && current->getStreamFilepath() == NHelper::ConvertToForwardSlashes(path)) return true;
  sMovie& state = ChangeState(NStateGetMethod::PUSH);
  CPlayable& playable = state.GetComponent<CPlayable>();
  auto next = std::make_unique<VideoBuffer>();
  std::shared_ptr<NStream> stream;
  if (!OpenInto(*next, path, _repeat, stream)) return false;
  if (next->GetSize() != current->GetSize()) {
    LogOrConsole(kLogError, "new movie size != current movie size.");
    return false;
  }
  playable.SetPlayState(PlayState::stopped);
  state._stream = std::move(stream);
  next->Play();
  _movie = std::move(next);
  _movie->SetVolume(0);
  playable.SetPlayState(PlayState::playing);
  _movie->Advance(state);
  NHelper::CalcTimePassed(start, L"");
  return true;
}

void NMovie::Update() {
  const bool went_back = UpdateState();
  const sMovie& state = GetState();
  if (went_back) {
    if (!state._stream) {
      TECORE_CHECK(state._stream);
      return;
    }
    const tstring path = NHelper::s2ws(state._stream->getFilepathFromQorRoot());
    VideoBuffer* buffer = AsVideoBuffer(_movie.get());
    if (buffer != nullptr && (!buffer->HasStream() || buffer->getStreamFilepath() != path) &&
        !updateMovieToFile(path)) {
      TECORE_REPORT_FAILED("updateMovieToFile(NHelper::s2ws(state._stream->getFilepathFromQorRoot()))");
      return;
    }
  }
  if (!_movie) return;

  // Heard only in play mode with the master volume on: gain = volume / 100 x master / 100.
  if (SystemVolume::ModeIsAudible() && SystemVolume::IsOn(L"vn_sysMasterVolumeOn"))
    _movie->SetVolume(state.GetComponent<CVolume>().val / 100.0f * SystemVolume::Level(L"vn_sysMasterVolume"));
  else
    _movie->SetVolume(0);

  // A fade running on the movie holds the waiting parser until it is done.
  if (_movie->GetPlayState() == PlayState::finished && !state.GetComponent<CTweenCtrl>().IsTweening())
    ReleaseMovieWait();
}

void NMovie::Update_Render() {
  if (_movie) _movie->Advance(ChangeStateInPlace());
}

void NMovie::Render() {
  if (_movie) _movie->Draw(GetState());
}

void NMovie::OnEnable() {
  ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::playing);
}

void NMovie::OnDisable() {
  if (GetRunState() == NRunState::dying) {
    ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
  } else if (_movie) {
    _movie->Stop();
  }
  // A movie that leaves the scene ends any wait for it, so the story never waits on a movie nobody sees.
  ReleaseMovieWait();
}

}  // namespace qor
