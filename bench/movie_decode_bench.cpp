// Benchmark of movie playback: a 1280 x 720 MPEG-1 program stream (with MP2 sound; made by
// bench/make_movie_bench_data.sh) played by a movie object, one video frame decoded, uploaded and drawn into the
// 1280 x 720 off-screen target per step (a render frame time of 40 ms at 25 frames a second), each step finished
// on the GPU. Prints steps per second, wall and CPU milliseconds per frame (the process, the rasteriser's threads
// included, and the main thread alone, which decodes) and whether decoding stayed fast enough to keep its
// pictures. Run it from a Release build: movie_decode_bench [file.mpg].
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "80.Obj/Media/Movie/NMovie.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/VideoBuffer/VideoBuffer.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "90.Utility/GL/Framebuffer.h"
#include "HeadlessHost.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 250;  // ten seconds at 25 frames a second
constexpr double kStepMs = 40.0;
constexpr const wchar_t* kPath = L"/Movies/bench_720p.mpg";

using Clock = std::chrono::steady_clock;

// The render frame time every step sees, whatever the wall clock says.
class FixedStepTime : public qor::CTimeMgr {
 public:
  void SetDeltaRenderMs(double ms) { _delta_render_ms = ms; }
};

int Run(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "no movie at %s: run bench/make_movie_bench_data.sh first\n", file.c_str());
    return 1;
  }
  CStreamLoadMgr::GetInstance().cache_stream_immediate(StreamLifetime::permanent,
                                                       std::make_shared<NStream>(kPath, std::move(bytes)), kPath, true);
  auto& time = static_cast<FixedStepTime&>(qor::CTimeMgr::GetInstance());
  time.SetDeltaRenderMs(0);

  const std::shared_ptr<qor::NMovie> movie = qor::NMovie::Create(L"bench");
  if (!movie->loadMovieFromFile(kPath, true)) return 1;
  auto& buffer = dynamic_cast<qor::VideoBuffer&>(*movie->GetMovie());
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  glFinish();

  time.SetDeltaRenderMs(kStepMs);
  const std::clock_t cpu_start = std::clock();
  const double main_cpu_start = corvane_bench::ThreadCpuSeconds();
  const Clock::time_point start = Clock::now();
  for (int frame = 0; frame < kFrames; ++frame) {
    render.GetFrameBuffer()->bind();
    movie->Render();
    glFinish();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  const double main_cpu_seconds = corvane_bench::ThreadCpuSeconds() - main_cpu_start;
  std::printf(
      "%d x %d, %d frames: %7.1f frames/s, %6.2f ms/frame; CPU %6.2f ms/frame (main thread %6.2f); "
      "pictures %s\n",
      buffer.GetSize().x, buffer.GetSize().y, kFrames, kFrames / seconds, seconds * 1000.0 / kFrames,
      cpu_seconds * 1000.0 / kFrames, main_cpu_seconds * 1000.0 / kFrames,
      buffer.IsVideoDecodingEnabled() ? "kept" : "switched off as too slow");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string file = argc > 1 ? argv[1] : "/tmp/corvane_bench_720p.mpg";
  corvane_bench::HeadlessHost host(3);
  const std::filesystem::path root = corvane_bench::MakeBenchGame("movie", "wait\n");
  if (!corvane_bench::StartBenchCore(root, host)) return 1;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CTimeMgr::DestroyInstance();
  qor::CTimeMgr::SetInstance(std::make_unique<FixedStepTime>());
  qor::CRenderMgr::CreateInstance();
  qor::CShaderMgr::CreateInstance();
  qor::CBufferMgr::CreateInstance();
  if (!qor::CRenderMgr::GetInstance().Init(kWidth, kHeight)) return 1;
  qor::CCameraMgr::CreateInstance(qor::CoreHelper::Entities().pCamera).SetViewportSize({kWidth, kHeight});
  std::printf("%s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  const int result = Run(file);
  qor::CCameraMgr::DestroyInstance();
  qor::CBufferMgr::DestroyInstance();
  qor::CShaderMgr::DestroyInstance();
  qor::CRenderMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
  CStreamLoadMgr::DestroyInstance();
  std::filesystem::remove_all(root);
  return result;
}
