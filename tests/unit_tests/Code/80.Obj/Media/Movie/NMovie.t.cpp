// Checks of the movie object and its video buffer: the first frame drawn at its place in its colours, the chroma
// key cutting out its colour, the sound queued on OpenAL's null device with the gain from volume and master
// volume, the end of the movie (finish types, looping), a script waiting for a movie going on at its end, on a
// right click and when the movie goes, damaged and truncated files, and save and load mid-movie.
#include "80.Obj/Media/Movie/NMovie.h"

#include <AL/al.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/VideoBuffer/MpegDecoder.h"
#include "81.Components/Buffers/VideoBuffer/PreparedMovies.h"
#include "81.Components/Buffers/VideoBuffer/VideoBuffer.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "81.Components/Volume/Volume.h"
#include "87.CmdHandlers/CmdHandlerMedia.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/Parser/Parser.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "Utilities/88.ManagersOverride/InputMgr/InputMgr.h"
#include "Utilities/88.ManagersOverride/ParserMgr/ParserMgr.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/88.ManagersOverride/VNLayerMgr/VNLayerMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"
#include "Utilities/TestData/TestDataGroup.h"

namespace {

using namespace qor;
using corvane_check::Pixels;
using corvane_check::Rgba;

// walk.mpg: 160 x 120, 25 frames a second, two seconds; a figure walks right across a sky of (150, 190, 240)
// over ground of (70, 140, 60) from row 70 down; stereo MP2 sound at 44100 Hz.
constexpr const wchar_t* kWalk = L"/test_data/walk.mpg";
constexpr int kMovieWidth = 160;
constexpr int kMovieHeight = 120;
constexpr Rgba kSky{150, 190, 240, 255};
constexpr Rgba kGround{70, 140, 60, 255};
constexpr Rgba kClear{0, 0, 0, 0};
// The target is larger than the movie, which is placed at (kLeft, kTop).
constexpr int kTargetWidth = 200;
constexpr int kTargetHeight = 160;
constexpr int kLeft = 20;
constexpr int kTop = 30;

// Lossy coding and the colour conversion leave each channel a few steps off.
::testing::AssertionResult Near(const Rgba& seen, const Rgba& wanted, int tolerance = 10) {
  const int d[4] = {seen.r - wanted.r, seen.g - wanted.g, seen.b - wanted.b, seen.a - wanted.a};
  for (int v : d)
    if (std::abs(v) > tolerance) return ::testing::AssertionFailure() << seen << " is not near " << wanted;
  return ::testing::AssertionSuccess();
}

TEST(NMovie, Basic) {}

class NMovieTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    CoreHelper::CoreVars().gameplaymode = true;
    CoreHelper::CoreVars().viewport_size = {kTargetWidth, kTargetHeight};
    CCameraMgr::GetInstance().SetViewportSize({kTargetWidth, kTargetHeight});
    CCameraMgr::GetInstance().RecalculateMatrices();
    ASSERT_TRUE(CRenderMgr::GetInstance().Init(kTargetWidth, kTargetHeight));
    Set(L"vn_sysMasterVolume", 100.0f);
    Set(L"vn_sysMasterVolumeOn", true);
    Time().SetDeltaRenderMs(0);
    Time().SetDeltaUpdateMs(0);
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  template <class T>
  static void Set(const tstring& name, T value) {
    CoreHelper::SysVars().user_vars.getCurValToModify().el[name] = VNVar(value, VNVarRange::TEMP_LOCAL);
  }
  static qortests::CTimeMgr& Time() { return static_cast<qortests::CTimeMgr&>(CTimeMgr::GetInstance()); }
  static Parser& CurParser() { return CParserMgr::GetInstance().CurParser(); }

  // A registered movie of the file at the target position.
  static std::shared_ptr<NMovie> Make(const tstring& name, const tstring& path = kWalk, bool repeat = false) {
    std::shared_ptr<NMovie> movie = NMovie::Create(name);
    if (!movie->loadMovieFromFile(path, repeat)) return nullptr;
    movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CTransform>().SetPositionXY({kLeft, kTop});
    EXPECT_TRUE(CObjMgr::GetInstance().AddToEntities(movie));
    return movie;
  }
  static VideoBuffer& Buffer(NMovie& movie) { return dynamic_cast<VideoBuffer&>(*movie.GetMovie()); }
  // One frame of `ms` for the movie: its update and its frame step, then its draw into the cleared target.
  static Pixels Frame(NMovie& movie, double ms) {
    Time().SetDeltaRenderMs(ms);
    Time().SetDeltaUpdateMs(ms);
    movie.Update();
    movie.Update_Render();
    return Draw(movie);
  }
  // The movie's drawing alone into the cleared target.
  static Pixels Draw(NMovie& movie) {
    GL::Framebuffer& target = *CRenderMgr::GetInstance().GetFrameBuffer();
    target.clearColour(glm::vec4(0.0f));
    target.bind();
    GL::SetDepthTest(false);
    movie.Render();
    return corvane_check::ReadPixels(target);
  }
  // Frames of 40 ms until the movie has finished; false when it has not after `limit` frames.
  static bool PlayToEnd(NMovie& movie, int limit = 200) {
    for (int i = 0; i < limit; ++i) {
      Frame(movie, 40);
      if (Buffer(movie).GetPlayState() == PlayState::finished) return true;
    }
    return false;
  }
  // The movie's bytes from the check data, for damaged copies.
  static std::string WalkBytes() { return std::string(*corvane_check::TestDataGroup::Find("walk.mpg")); }
};

TEST_F(NMovieTest, TheFirstFrameIsDrawnAtItsPlaceInItsColours) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->GetState().GetComponent<CTransform>().GetBounds(),
            (CoreMath::Vector3{kMovieWidth, kMovieHeight, 0}));
  EXPECT_EQ(movie->GetState().GetComponent<CPlayable>().GetPlayState(), PlayState::playing);
  EXPECT_EQ(movie->GetStateFilepath(), kWalk);

  const Pixels pixels = Frame(*movie, 0);
  // Sky at the top right, ground at the bottom, the figure's red shirt near the left edge; nothing outside.
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 120, kTop + 20), kSky));
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 150, kTop + 5), kSky));
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 120, kTop + 100), kGround));
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 5, kTop + 115), kGround));
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 10, kTop + 40), Rgba{200, 60, 60, 255}, 24));
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{kLeft - 1, kTop + 50},
                                                             {kLeft + kMovieWidth, kTop + 50},
                                                             {kLeft + 80, kTop - 1},
                                                             {kLeft + 80, kTop + kMovieHeight}})
    EXPECT_EQ(pixels.atFromTop(x, y), kClear) << x << "," << y;
  // Half transparent: the picture blends over what lies behind.
  movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CColour>().SetColour({255, 255, 255, 0});
  EXPECT_EQ(Frame(*movie, 0).atFromTop(kLeft + 120, kTop + 20), kClear);
}

// The drawing only reads the movie: a frame drawn twice (signed before it is drawn, or drawn again to be checked)
// shows one picture however long after; the frame step alone moves the movie on.
TEST_F(NMovieTest, ItsDrawingShowsThePictureTheFrameStepLeft) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  // The shirt at x 10 in the first picture, at 60 one second (25 pictures) later.
  const Rgba shirt{200, 60, 60, 255};
  ASSERT_TRUE(Near(Frame(*movie, 0).atFromTop(kLeft + 10, kTop + 40), shirt, 24));
  Time().SetDeltaRenderMs(1000);
  for (int drawing = 0; drawing < 2; ++drawing) {
    const Pixels again = Draw(*movie);
    EXPECT_TRUE(Near(again.atFromTop(kLeft + 10, kTop + 40), shirt, 24)) << drawing;
    EXPECT_TRUE(Near(again.atFromTop(kLeft + 60, kTop + 40), kSky)) << drawing;
  }
  movie->Update_Render();
  const Pixels stepped = Draw(*movie);
  EXPECT_TRUE(Near(stepped.atFromTop(kLeft + 60, kTop + 40), shirt, 24));
  EXPECT_TRUE(Near(stepped.atFromTop(kLeft + 10, kTop + 40), kSky));
}

TEST_F(NMovieTest, TheFigureWalksAsTimePasses) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  // The figure's shirt is at x 10 + 2 per frame: after one second (25 frames) at 60.
  Pixels pixels = Frame(*movie, 0);
  for (int i = 0; i < 25; ++i) pixels = Frame(*movie, 40);
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 60, kTop + 40), Rgba{200, 60, 60, 255}, 24));
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 10, kTop + 40), kSky));
  // Paused, the picture stays.
  movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);
  for (int i = 0; i < 10; ++i) pixels = Frame(*movie, 40);
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 60, kTop + 40), Rgba{200, 60, 60, 255}, 24));
  // Stopped, nothing is drawn; played again, it starts from its first frame.
  movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::stopped);
  EXPECT_EQ(Frame(*movie, 40).atFromTop(kLeft + 120, kTop + 20), kClear);
  movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::playing);
  pixels = Frame(*movie, 0);
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 10, kTop + 40), Rgba{200, 60, 60, 255}, 24));
}

// Pictures are turned off only when one takes as long to decode as the movie shows it (40 ms at 25 frames a
// second), whatever the frame time (60 frames a second here). The time manager's clock moves on by a fixed step at
// every reading, so each decode step measures exactly that step.
TEST_F(NMovieTest, DecodingIsTooSlowWhenAPictureTakesTheMoviesFrameInterval) {
  const struct {
    int64_t step_ms;
    bool stays_on;
  } cases[] = {{22, true}, {39, true}, {40, false}, {45, false}};
  for (const auto& c : cases) {
    auto now = std::make_shared<int64_t>(0);
    CTimeMgr::DestroyInstance();
    CTimeMgr::SetInstance(
        std::make_unique<qortests::CTimeMgr>([now, step = c.step_ms * 1000000] { return *now += step; }));
    const std::shared_ptr<NMovie> movie = Make(L"clip" + std::to_wstring(c.step_ms));
    ASSERT_TRUE(movie);
    corvane_test::ConsoleLog log;
    for (int i = 0; i < 40; ++i) Frame(*movie, 1000.0 / 60.0);
    EXPECT_EQ(Buffer(*movie).IsVideoDecodingEnabled(), c.stays_on) << c.step_ms << " ms a picture";
    EXPECT_EQ(log.Took("video decoding too slow (" + std::to_string(c.step_ms) + "ms)"), !c.stays_on)
        << c.step_ms << " ms a picture";
  }
}

// A movie whose file the loading thread fetched and opened plays with the decoder opened there: the opening on the
// main thread takes it instead of opening the file again. A file the loading thread could not open is not opened
// again; the movie fails as it would have.
TEST_F(NMovieTest, AMovieOpenedOnTheLoadingThreadPlaysWithThatDecoder) {
  PreparedMovies& prepared = *CBufferMgr::GetInstance().GetPreparedMovies();
  const struct {
    const wchar_t* path;
    std::string bytes;
    bool plays;
  } cases[] = {{L"/Movies/walk.mpg", WalkBytes(), true}, {L"/Movies/words.mpg", "not a movie at all", false}};
  for (const auto& c : cases) {
    CheckStreamLoadMgr().AddVirtualBinaryFile(c.path, c.bytes);
    // Cached, as the fetch leaves it.
    ASSERT_TRUE(::CStreamLoadMgr::GetInstance().get_stream(c.path, StreamLifetime::temporary));
    std::thread loading([&] { prepared.Prepare(c.path); });
    loading.join();
    ASSERT_EQ(prepared.Count(), 1u);
    const std::shared_ptr<NMovie> movie = Make(L"clip", c.path);
    EXPECT_EQ(prepared.Count(), 0u) << "taken by the opening";
    ASSERT_EQ(static_cast<bool>(movie), c.plays);
    if (!movie) continue;
    EXPECT_EQ(Buffer(*movie).GetSize(), glm::ivec2(kMovieWidth, kMovieHeight));
    const Pixels first = Frame(*movie, 0);
    EXPECT_TRUE(Near(first.atFromTop(kLeft + 120, kTop + 20), kSky));
    EXPECT_TRUE(Near(first.atFromTop(kLeft + 120, kTop + 100), kGround));
  }
}

TEST_F(NMovieTest, TheChromaKeyCutsOutItsColour) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  sMovie& state = movie->ChangeState(NStateGetMethod::PUSH);
  state.chromakey_use = true;
  state.chromakey = {150, 190, 240, 255};
  state.similarity = 0.1f;
  state.smoothness = 0.1f;
  state.spill = 0.1f;
  Pixels pixels = Frame(*movie, 0);
  EXPECT_EQ(pixels.atFromTop(kLeft + 120, kTop + 20), kClear);
  EXPECT_EQ(pixels.atFromTop(kLeft + 150, kTop + 5), kClear);
  EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 120, kTop + 100), kGround));

  // The debug view: the chroma distance to the key as grey, dark on the key, lighter elsewhere.
  state.chromakey_debug = true;
  pixels = Frame(*movie, 0);
  const Rgba sky = pixels.atFromTop(kLeft + 120, kTop + 20);
  const Rgba ground = pixels.atFromTop(kLeft + 120, kTop + 100);
  EXPECT_LT(sky.r, 20);
  EXPECT_EQ(sky.r, sky.g);
  EXPECT_GT(ground.r, 40);
  EXPECT_EQ(ground.r, ground.b);

  // A key of 0 smoothness and spill (switched on with nothing else set) cuts hard instead of failing.
  state.chromakey_debug = false;
  state.similarity = 0.05f;
  state.smoothness = 0;
  state.spill = 0;
  pixels = Frame(*movie, 0);
  EXPECT_EQ(pixels.atFromTop(kLeft + 120, kTop + 20), kClear);
  EXPECT_EQ(pixels.atFromTop(kLeft + 120, kTop + 100).a, 255);
}

TEST_F(NMovieTest, SoundIsQueuedOnOpenALWithTheGainOfVolumeAndMaster) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CVolume>().val = 50;
  VideoBuffer& buffer = Buffer(*movie);
  const ALuint source = buffer.GetSource();
  ASSERT_NE(source, 0u);
  for (int i = 0; i < 10; ++i) Frame(*movie, 40);
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  EXPECT_GE(queued, 1);
  EXPECT_LE(queued, 8);
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  EXPECT_NEAR(buffer.GetVolume(), 50, 1e-3);

  struct Case {
    const char* label;
    bool gameplay;
    bool master_on;
    float master;
    float expected;
  };
  const Case cases[] = {
      {"half master", true, true, 50, 25},
      {"master off", true, false, 100, 0},
      {"editing", false, true, 100, 0},
  };
  for (const Case& c : cases) {
    CoreHelper::CoreVars().gameplaymode = c.gameplay;
    Set(L"vn_sysMasterVolumeOn", c.master_on);
    Set(L"vn_sysMasterVolume", c.master);
    movie->Update();
    EXPECT_NEAR(buffer.GetVolume(), c.expected, 1e-3) << c.label;
  }
}

// A frame that takes longer than a chunk of sound plays (0.1 s): all the sound decoded for it goes to OpenAL,
// as far as the eight buffers reach, so the source does not run dry before the next frame and the sound keeps
// its pace on a slow machine.
TEST_F(NMovieTest, SlowFramesQueueAllTheSoundTheyDecode) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  VideoBuffer& buffer = Buffer(*movie);
  const ALuint source = buffer.GetSource();
  ASSERT_NE(source, 0u);
  // A chunk in samples (two a frame): a tenth of a second at the movie's rate.
  const std::string bytes = WalkBytes();
  const std::unique_ptr<MpegDecoder> probe =
      MpegDecoder::Create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(probe);
  const auto chunk = static_cast<std::size_t>(probe->SampleRate()) * 2 / 10;
  ASSERT_GT(chunk, 0u);
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    Frame(*movie, 250);
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    EXPECT_TRUE(queued == 8 || buffer.GetPendingSampleCount() < chunk)
        << queued << " buffers queued, " << buffer.GetPendingSampleCount() << " samples waiting";
    EXPECT_GE(queued, 2 * frame);
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
  }
}

// The sound queued in a slow frame lasts until the next one: once the sound plays, it is decoded ahead of the
// picture by as long as the last frame took and two chunks more, up to what the eight buffers hold, and that lead
// never shrinks. The source barely moves here (a tiny pitch), so all the sound decoded stays in sight: in its
// buffers or waiting for one.
TEST_F(NMovieTest, SoundIsDecodedAheadOfThePictureByASlowFrame) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  VideoBuffer& buffer = Buffer(*movie);
  const ALuint source = buffer.GetSource();
  ASSERT_NE(source, 0u);
  alSourcef(source, AL_PITCH, 0.0001f);
  const std::string bytes = WalkBytes();
  const std::unique_ptr<MpegDecoder> probe =
      MpegDecoder::Create(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  ASSERT_TRUE(probe);
  const double floats_a_second = probe->SampleRate() * 2.0;
  const auto chunk = static_cast<std::size_t>(floats_a_second / 10);
  double clock_s = 0;
  // Seconds of sound decoded ahead of the movie's clock.
  const auto lead = [&] {
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    const double decoded = static_cast<double>(queued * chunk + buffer.GetPendingSampleCount()) / floats_a_second;
    return decoded - clock_s;
  };
  for (int i = 0; i < 3; ++i, clock_s += 0.04) Frame(*movie, 40);
  ALint state = 0;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  ASSERT_EQ(state, AL_PLAYING);
  EXPECT_LT(lead(), 0.35) << "fast frames keep the lead they started with";

  struct Case {
    double frame_ms;
    double least_s;
    double most_s;
  };
  // A frame of 0.3 s: 0.5 s ahead. A frame of 0.7 s: what the buffers hold, 0.8 s. A fast frame after them keeps
  // the 0.8 s. A Layer II frame of sound (26 ms) is the grain of the decoding, and the first chunk may have played
  // out before the source slowed down; the two-second movie does not end.
  const Case cases[] = {{300, 0.4, 0.55}, {700, 0.7, 0.85}, {40, 0.7, 0.85}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_ms);
    Frame(*movie, c.frame_ms);
    clock_s += c.frame_ms / 1000.0;
    EXPECT_GE(lead(), c.least_s);
    EXPECT_LE(lead(), c.most_s);
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_PLAYING);
  }
}

TEST_F(NMovieTest, AtItsEndTheMovieFinishesAndShowsItsLastPictureOrNothing) {
  for (const int finish_type : {0, 1}) {
    SCOPED_TRACE(finish_type);
    const std::shared_ptr<NMovie> movie = Make(L"clip" + std::to_wstring(finish_type));
    ASSERT_TRUE(movie);
    movie->ChangeState(NStateGetMethod::PUSH).on_finish_display_type = finish_type;
    ASSERT_TRUE(PlayToEnd(*movie));
    const Pixels pixels = Frame(*movie, 40);
    if (finish_type == 0)
      EXPECT_EQ(pixels.atFromTop(kLeft + 120, kTop + 20), kClear);
    else
      EXPECT_TRUE(Near(pixels.atFromTop(kLeft + 120, kTop + 20), kSky));
    EXPECT_EQ(movie->GetState().GetComponent<CPlayable>().GetPlayState(), PlayState::finished);
    // Once ended, playing again ends at once.
    movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::stopped);
    movie->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::playing);
    Frame(*movie, 40);
    EXPECT_EQ(Buffer(*movie).GetPlayState(), PlayState::finished);
  }
  // A looping movie never finishes.
  const std::shared_ptr<NMovie> looping = Make(L"loop", kWalk, true);
  ASSERT_TRUE(looping);
  EXPECT_FALSE(PlayToEnd(*looping, 150));
  EXPECT_TRUE(Near(Frame(*looping, 40).atFromTop(kLeft + 120, kTop + 100), kGround));
}

// The wait ends when the movie finishes, not before; a fade running on it holds the wait until it is done; a
// movie that goes (destroyed) ends the wait at once.
TEST_F(NMovieTest, AWaitForTheMovieEndsAtItsEndOrWhenItGoes) {
  const std::shared_ptr<NMovie> movie = Make(L"clip");
  ASSERT_TRUE(movie);
  CurParser().setParserState(ParserState::WAIT_MOVIEFIN);
  for (int i = 0; i < 25; ++i) Frame(*movie, 40);
  EXPECT_EQ(CurParser().getParserState(), ParserState::WAIT_MOVIEFIN);
  ASSERT_TRUE(PlayToEnd(*movie));
  movie->Update();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);

  const std::shared_ptr<NMovie> other = Make(L"other");
  ASSERT_TRUE(other);
  CurParser().setParserState(ParserState::WAIT_MOVIEFIN_FREE);
  other->Destroy();
  CObjMgr::GetInstance().RemoveDead();
  EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
}

// A script that plays a movie and waits for it reads on at the movie's end, or at a right click while the wait
// lets the player end it.
TEST_F(NMovieTest, AScriptWaitingForAMovieGoesOnAtItsEndOrOnARightClick) {
  struct Case {
    const char* label;
    const wchar_t* script;
    bool right_click;
  };
  const Case cases[] = {
      {"end", L"movie clip \"/test_data/walk.mpg\" 0 0 0\nwait movieFin\ntemp_globalvar after = 1\n", false},
      {"right click",
       L"movie clip \"/test_data/walk.mpg\" 0 0 0 repeat\nwait movieFin userCanEnd\ntemp_globalvar after = 1\n", true},
  };
  // The frame draws the scene through the camera.
  CoreHelper::Entities().pCamera = NCamera::Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CoreHelper::SysVars().user_vars.getCurValToModify().el.erase(L"after");
    auto& parsers = static_cast<qortests::CParserMgr&>(CParserMgr::GetInstance());
    ASSERT_TRUE(parsers.ResetWithParser(Parser::CreateWithContent(L"film", c.script, ScriptType::MAIN_STACK_SCRIPT)));
    ASSERT_TRUE(static_cast<qortests::CVNLayerMgr&>(CVNLayerMgr::GetInstance()).SetupNormalRead());
    const auto after = [] { return CoreHelper::SysVars().user_vars.getCurVal().el.contains(L"after"); };
    int frames = 0;
    for (; frames < 200 && !after(); ++frames) {
      if (c.right_click && frames == 20) {
        // The player's right click, taken in by one tick of input.
        auto& input = static_cast<qortests::CInputMgr&>(CInputMgr::GetInstance());
        input.AdvanceFrame();
        input.PressKey(L"r.click");
        input.frame_update = [&input] { input.UpdateMouse(); };
        input.AdvanceFrame();
        input.frame_update = nullptr;
      }
      // The frame's update, then its draw paced by 40 ms frames (the core's draw step would measure real time).
      CoreMgr::GetInstance().Update();
      Time().SetDeltaRenderMs(40);
      CCameraMgr::GetInstance().RecalculateMatrices();
      CRenderMgr::GetInstance().UpdateFrameObjects();
      CRenderMgr::GetInstance().Render();
      // Not before the movie's end (two seconds) or the click.
      if (frames == 15) {
        ASSERT_FALSE(after());
      }
    }
    EXPECT_TRUE(after());
    if (c.right_click) {
      EXPECT_LE(frames, 25);
      // The click resumes the script only; the movie plays on.
      EXPECT_TRUE(CObjHelper::getObjWithName(L"clip"));
    }
    CObjMgr::GetInstance().RemoveEntities();
    CObjMgr::GetInstance().RemoveDead();
  }
}

// Damaged and cut files never hold a script: a file that cannot be opened is logged and makes no movie, so
// nothing waits; a file cut short or damaged in the middle plays what it can and ends. A movie refused for the
// size its header declares is logged in that one line.
TEST_F(NMovieTest, DamagedOrTruncatedFilesLogAndEndTheWait) {
  const std::string walk = WalkBytes();
  std::string damaged = walk;
  for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 4000; ++i) damaged[i] = static_cast<char>(i * 37);
  std::string garbage(4096, '\0');
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 13 + 7);
  // The sequence header forged to declare 4095 x 4095 pictures.
  std::string oversized = walk;
  const size_t header = oversized.find(std::string("\0\0\1\xB3", 4));
  ASSERT_NE(header, std::string::npos);
  oversized.replace(header + 4, 3, "\xFF\xFF\xFF");
  struct Case {
    const char* label;
    std::string bytes;
    bool opens;
    const char* logged;
    bool refused = false;
  };
  const Case cases[] = {
      {"truncated", walk.substr(0, walk.size() / 2), true, nullptr},
      {"damaged in the middle", damaged, true, nullptr},
      {"not a movie", garbage, false, nullptr},
      {"empty", std::string(), false, nullptr},
      {"oversized", oversized, false,
       "movie declares pictures of 4095 x 4095, more than the 2088960 pixels a movie may have", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const tstring file = NHelper::s2ws(c.label) + L".mpg";
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Movies/" + file, c.bytes);
    corvane_test::ConsoleLog log;
    ParseInfo info;
    info.tokens = {L"movie", L"broken", L"\"" + file + L"\"", L"0", L"0", L"0"};
    info.parse_type = 1;
    const CommandResult result = NCommands::Execute_movie(info);
    if (!c.opens) {
      EXPECT_EQ(result, CommandResult::failure_error_handled);
      const std::string lines = log.Take();
      EXPECT_EQ(lines.find("FAILED. filepath: /Movies/" + std::string(c.label) + ".mpg") != std::string::npos,
                !c.refused)
          << lines;
      if (c.logged) {
        EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
      }
      EXPECT_FALSE(CObjHelper::getObjWithName(L"broken"));
      continue;
    }
    ASSERT_EQ(result, CommandResult::success);
    auto movie = std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(L"broken"));
    ASSERT_TRUE(movie);
    CurParser().setParserState(ParserState::WAIT_MOVIEFIN);
    EXPECT_TRUE(PlayToEnd(*movie));
    movie->Update();
    EXPECT_EQ(CurParser().getParserState(), ParserState::PARSE_CONT);
    movie->Destroy();
    CObjMgr::GetInstance().RemoveDead();
  }
}

TEST_F(NMovieTest, SaveAndLoadMidMovieRestartWithTheSettings) {
  const std::shared_ptr<NMovie> movie = Make(L"clip", kWalk, true);
  ASSERT_TRUE(movie);
  const std::shared_ptr<NMovie> paused = Make(L"held");
  ASSERT_TRUE(paused);
  for (int i = 0; i < 20; ++i) Frame(*movie, 40);
  sMovie& state = movie->ChangeState(NStateGetMethod::PUSH);
  state.chromakey_use = true;
  state.chromakey_debug = true;
  state.chromakey = {10, 20, 30, 255};
  state.similarity = 0.25f;
  state.smoothness = 0.5f;
  state.spill = 0.75f;
  state.on_finish_display_type = 1;
  paused->ChangeState(NStateGetMethod::PUSH).GetComponent<CPlayable>().SetPlayState(PlayState::paused);

  pugi::xml_document doc;
  ASSERT_TRUE(CObjMgr::GetInstance().SaveToData(doc));
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  CObjMgr::GetInstance().CreateFromData(doc);

  const auto loaded = std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(L"clip"));
  ASSERT_TRUE(loaded);
  const sMovie& restored = loaded->GetState();
  EXPECT_TRUE(loaded->GetRepeat());
  EXPECT_EQ(loaded->GetStateFilepath(), kWalk);
  EXPECT_TRUE(restored.chromakey_use);
  EXPECT_TRUE(restored.chromakey_debug);
  EXPECT_EQ(restored.chromakey.r, 10);
  EXPECT_EQ(restored.chromakey.g, 20);
  EXPECT_EQ(restored.chromakey.b, 30);
  EXPECT_FLOAT_EQ(restored.similarity, 0.25f);
  EXPECT_FLOAT_EQ(restored.smoothness, 0.5f);
  EXPECT_FLOAT_EQ(restored.spill, 0.75f);
  EXPECT_EQ(restored.on_finish_display_type, 1);
  EXPECT_EQ(Buffer(*loaded).GetPlayState(), PlayState::playing);
  EXPECT_EQ(loaded->GetState().GetComponent<CTransform>().GetPosition().x, kLeft);
  // From its first frame: the figure is back at the left.
  sMovie& plain = loaded->ChangeState(NStateGetMethod::PUSH);
  plain.chromakey_use = false;
  EXPECT_TRUE(Near(Frame(*loaded, 0).atFromTop(kLeft + 10, kTop + 40), Rgba{200, 60, 60, 255}, 24));

  const auto held = std::dynamic_pointer_cast<NMovie>(CObjHelper::getObjWithName(L"held"));
  ASSERT_TRUE(held);
  EXPECT_EQ(Buffer(*held).GetPlayState(), PlayState::paused);

  // A file outside the game, named by a save, is refused: the movie shows nothing.
  CObjMgr::GetInstance().RemoveEntities();
  CObjMgr::GetInstance().RemoveDead();
  for (pugi::xml_node obj : doc.child("Entities").child("obj").child("children").children("obj"))
    obj.child("properties").attribute("playFilename").set_value("/Movies/../../../secret.mpg");
  corvane_test::ConsoleLog log;
  CObjMgr::GetInstance().CreateFromData(doc);
  EXPECT_TRUE(log.Took("getstream FAILED"));
}

}  // namespace
