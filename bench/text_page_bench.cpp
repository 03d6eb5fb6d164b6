// Benchmark of text pages on screen: 1,000 Japanese characters at 24 px and 10,000 at 7 px laid out into one
// 1280 x 720 text box under the scene root, shown whole, and drawn by the render manager's frame pass into the
// off-screen target, each frame finished on the GPU; each page once plain and once with a 1-pixel outlined shadow.
// Prints the layout time of the page, frames per second, the time the frame pass takes to issue its draws and the
// main thread's CPU time per frame (the rasteriser's threads work beside it) and that of all threads, and whether
// the page was laid down from pictures of its letters (with how many quads they hold and how many target pixels they
// are laid over) or drawn glyph by glyph.
// Takes a font file (default: Debian's Noto Sans CJK, package fonts-noto-cjk). Run it from a Release build;
// LP_NUM_THREADS sets the software rasteriser's thread count.
#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/TextboxBuffer/GlyphBatch.h"
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"
#include "81.Components/Node.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/FontMgr/Font.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "BenchSetup.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 120;
constexpr int kLayouts = 20;

using Clock = std::chrono::steady_clock;

// CPU time of every thread of the process (the rasteriser's included), in ms.
double ProcessCpuMs() { return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC; }

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Kana and common kanji with punctuation, no line feeds: every character is a glyph of its own.
std::wstring MakePage(size_t length) {
  const std::wstring pieces[] = {
      L"吾輩は猫である。名前はまだ無い。",
      L"どこで生れたかとんと見当がつかぬ。",
      L"何でも薄暗いじめじめした所で",
      L"ニャーニャー泣いていた事だけは記憶している。",
      L"吾輩はここで始めて人間というものを見た。",
  };
  std::wstring page;
  for (size_t k = 0; page.size() < length; ++k) page += pieces[k % std::size(pieces)];
  page.resize(length);
  return page;
}

qor::CNode& Root() {
  return qor::CoreHelper::Entities().pRoot->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CNode>();
}

void Run(const std::shared_ptr<qor::Font>& font, size_t length, int size, bool shadow) {
  Root().RemoveAllChildren();
  auto box = std::make_shared<qor::NTextbox>(qor::NType::text, L"page", kWidth, kHeight);
  qor::sTextbox& state = box->ChangeStateInPlace();
  state.faceStyle.setFont(font);
  state.faceStyle.setCharSize(size);
  state.faceStyle.setFillColor({240, 240, 255, 255});
  state.SetTextShadow(shadow ? 1 : 0, shadow ? 1 : 0, {2, 2}, {0, 0, 0, 255});
  Root().AddChild(box);
  const std::wstring page = MakePage(length);

  box->SetText(page);  // warms the glyph cache
  const Clock::time_point layout_start = Clock::now();
  for (int k = 0; k < kLayouts; ++k) box->SetText(page);
  const double layout_ms = Ms(layout_start) / kLayouts;

  int on_screen = 0;
  for (const qor::sTextbox::Line& line : box->GetState().lines)
    for (const std::shared_ptr<qor::NFace>& face : line) {
      const CoreMath::Vector2<float>& at = face->GetBuffer().getBasePos();
      on_screen += at.x >= 0 && at.x < kWidth && at.y > 0 && at.y <= kHeight ? 1 : 0;
    }

  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  qor::CCameraMgr::GetInstance().RecalculateMatrices();
  render.Render();  // the first frame builds the programs and uploads the glyphs
  // TEXT_PAGE_BENCH_WHOLE_QUADS=1 draws every glyph's whole image instead of its ink, for comparisons.
  const char* whole = std::getenv("TEXT_PAGE_BENCH_WHOLE_QUADS");
  if (whole && std::string(whole) == "1") {
    if (qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch()) batch->SetTightQuads(false);
    render.Render();
  }
  glFinish();

  double pass_ms = 0;
  const double main_cpu_start = corvane_bench::ThreadCpuSeconds() * 1e3;
  const double all_cpu_start = ProcessCpuMs();
  const Clock::time_point start = Clock::now();
  for (int frame = 0; frame < kFrames; ++frame) {
    const Clock::time_point pass_start = Clock::now();
    render.Render();
    pass_ms += Ms(pass_start);
    glFinish();
  }
  const double total_ms = Ms(start);
  const qor::CGlyphBatch* batch = box->GetTextboxBuffer().GetGlyphBatch();
  const bool pictures = batch && batch->LastDrawUsedPictures();
  const int picture_quads = batch ? batch->GetPictureQuads() : 0;
  const int64_t picture_pixels = batch ? batch->GetPicturePixels() : 0;
  const double main_cpu_ms = corvane_bench::ThreadCpuSeconds() * 1e3 - main_cpu_start;
  const double all_cpu_ms = ProcessCpuMs() - all_cpu_start;
  std::printf(
      "%6zu characters at %2d px%s (%5d on screen): layout %6.2f ms; %6.1f frames/s, %6.2f ms/frame, "
      "frame pass issued in %6.2f ms, main thread CPU %6.2f ms/frame, all threads %6.2f ms/frame; %s (%d quads, "
      "laid over %lld pixels)\n",
      length, size, shadow ? " + shadow" : "         ", on_screen, layout_ms, kFrames * 1000.0 / total_ms,
      total_ms / kFrames, pass_ms / kFrames, main_cpu_ms / kFrames, all_cpu_ms / kFrames,
      pictures ? "from pictures" : "glyph by glyph", picture_quads, static_cast<long long>(picture_pixels));
  Root().RemoveAllChildren();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> font_file = corvane_bench::ReadCjkFont(argc, argv);
  if (!font_file) return 1;
  std::string bytes = std::move(*font_file);

  corvane_bench::HeadlessHost host(3);
  if (!corvane_bench::StartDrawingEngine(host, kWidth, kHeight)) return 1;
  {
    auto font = std::make_shared<qor::Font>();
    if (!font->loadFromStream(std::make_shared<NStream>(L"/bench.ttc", std::move(bytes)))) return 1;
    const char* threads = std::getenv("LP_NUM_THREADS");
    std::printf("%s, LP_NUM_THREADS %s; one %d x %d text box, %d frames each\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), threads ? threads : "unset", kWidth, kHeight,
                kFrames);
    // TEXT_PAGE_BENCH_ONLY=<characters>[s] runs that page alone (s: with the shadow), for profiles.
    const char* only = std::getenv("TEXT_PAGE_BENCH_ONLY");
    if (only) {
      const std::string page(only);
      const bool shadow = !page.empty() && page.back() == 's';
      const size_t length = std::strtoul(page.c_str(), nullptr, 10);
      Run(font, length, length > 1000 ? 7 : 24, shadow);
    } else {
      Run(font, 0, 24, false);  // the frame pass alone
      for (bool shadow : {false, true}) {
        Run(font, 1000, 24, shadow);
        Run(font, 10000, 7, shadow);
      }
    }
  }
  corvane_bench::StopDrawingEngine();
  return 0;
}
