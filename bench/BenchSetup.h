// What several benchmark programs start the same way: the engine with its renderer on the headless host, and the
// CJK font the text benchmarks read.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "00.Core/Core.h"
#include "00.Core/CoreHelper.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/ResourceMgrs/ShaderMgr/ShaderMgr.h"
#include "HeadlessHost.h"

namespace corvane_bench {

// The engine core in gameplay mode with the render, shader and buffer managers, a render target of width x height
// and the camera looking at it. False when any of it cannot start.
inline bool StartDrawingEngine(HeadlessHost& host, int width, int height) {
  qor::CoreMgr& core = qor::CoreMgr::CreateInstance(host);
  if (!core.Init()) return false;
  qor::CoreHelper::CoreVars().gameplaymode = true;
  qor::CRenderMgr::CreateInstance();
  qor::CShaderMgr::CreateInstance();
  qor::CBufferMgr::CreateInstance();
  if (!qor::CRenderMgr::GetInstance().Init(width, height)) return false;
  qor::CCameraMgr::CreateInstance(qor::CoreHelper::Entities().pCamera).SetViewportSize({width, height});
  return true;
}

// Ends what StartDrawingEngine started, last made first.
inline void StopDrawingEngine() {
  qor::CCameraMgr::DestroyInstance();
  qor::CBufferMgr::DestroyInstance();
  qor::CShaderMgr::DestroyInstance();
  qor::CRenderMgr::DestroyInstance();
  qor::CoreMgr::DestroyInstance();
}

// The font file named as the program's first argument, or Debian's Noto Sans CJK.
inline std::string CjkFontPath(int argc, char** argv) {
  return argc > 1 ? argv[1] : "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
}

// The bytes of that font file; nothing (with a message) when it cannot be read.
inline std::optional<std::string> ReadCjkFont(int argc, char** argv) {
  const std::string path = CjkFontPath(argc, argv);
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot read %s (install fonts-noto-cjk or pass a CJK font file)\n", path.c_str());
    return std::nullopt;
  }
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace corvane_bench
