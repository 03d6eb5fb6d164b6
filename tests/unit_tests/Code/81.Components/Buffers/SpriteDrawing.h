// Shared by the sprite buffer and sprite object checks: pictures given pixel by pixel, the render manager's
// off-screen target as the draw target, and the pixel space that maps target pixels (y down) to the screen.
#pragma once

#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <string>
#include <vector>

#include "88.Managers/RenderMgr/RenderMgr.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "90.Utility/GL/Matrices.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/PixelReadback.h"

namespace sprite_checks {

using corvane_check::Pixels;
using corvane_check::Rgba;

inline constexpr int kWidth = 8;
inline constexpr int kHeight = 6;
inline constexpr Rgba kRed{255, 0, 0, 255};
inline constexpr Rgba kGreen{0, 255, 0, 255};
inline constexpr Rgba kBlue{0, 0, 255, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};
inline constexpr Rgba kNone{0, 0, 0, 0};

// Registers "/Images/<name>" as a PNG of the pixels, given top row first.
inline void AddPicture(qortests::CStreamLoadMgr& streams, const tstring& name, int w, int h,
                       const std::vector<Rgba>& top_first) {
  std::vector<uint8_t> bytes;
  for (const Rgba& p : top_first) bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
  streams.AddVirtualBinaryFile(L"/Images/" + name, texture_checks::Png(w, h, 4, bytes));
}

// Target pixels, y down from the top-left corner, onto the target.
inline glm::mat4 PixelSpace(int w, int h) {
  const auto fw = static_cast<float>(w);
  const auto fh = static_cast<float>(h);
  return qor::GL::OrthographicProjection({fw, -fh}, -1.0f, 1.0f) *
         glm::translate(glm::mat4(1.0f), glm::vec3(-fw / 2, -fh / 2, 0));
}

// The render manager's target at kWidth x kHeight, cleared to the colour and bound, depth testing off.
inline qor::GL::Framebuffer& PrepareTarget(const Rgba& clear) {
  qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
  if (!render.GetFrameBuffer() || render.GetFrameBuffer()->viewport().size != glm::ivec2(kWidth, kHeight))
    render.Init(kWidth, kHeight);
  qor::GL::Framebuffer& target = *render.GetFrameBuffer();
  target.clearColour(glm::vec4(clear.r, clear.g, clear.b, clear.a) / 255.0f);
  target.bind();
  qor::GL::SetDepthTest(false);
  return target;
}

// Expects the rectangle [x0, x1) x [y0, y1) (from the top) to hold `inside` pixels given by the function, and
// every other pixel `outside`.
template <class Inside>
void ExpectRect(const Pixels& pixels, int x0, int y0, int x1, int y1, Inside inside, const Rgba& outside,
                const std::string& label) {
  for (int y = 0; y < pixels.height(); ++y)
    for (int x = 0; x < pixels.width(); ++x) {
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      EXPECT_EQ(pixels.atFromTop(x, y), in ? inside(x - x0, y - y0) : outside) << label << " at " << x << "," << y;
    }
}

}  // namespace sprite_checks
