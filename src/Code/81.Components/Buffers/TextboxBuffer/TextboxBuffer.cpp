// The text box's two draw passes, the per-letter reveal alpha and the debug outline.
#include "81.Components/Buffers/TextboxBuffer/TextboxBuffer.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "80.Obj/Text/Face/Face.h"
#include "80.Obj/Text/Textbox/Textbox.h"
#include "81.Components/Buffers/BufferMgr.h"
#include "81.Components/Buffers/TextboxBuffer/GlyphBatch.h"
#include "81.Components/Colour/Colour.h"
#include "81.Components/Mask/Mask.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "89.Misc/Helper.h"
#include "90.Utility/Time/LogClock.h"

namespace qor {
namespace {

CameraRelationship RelationshipOf(const sTextbox& state) {
  return state.GetComponent<CRenderable>().GetCameraRelationship();
}

// The time from which a reveal draws all of a text's `letters` letters fully (CalcAlphaLetter): past the last
// letter's fade. Every later time draws what this one does.
int64_t RevealEnd(int letters, int start, int strength, int speed) {
  if (letters - 1 < start) return 0;
  const int64_t last_begin = static_cast<int64_t>(letters - 1 - start) * speed;
  const int64_t window = strength == 0 ? speed : static_cast<int64_t>(strength) * speed;
  return std::max<int64_t>(last_begin, 0) + std::max<int64_t>(window, 1);
}

// Whether the lines hold, in order, the faces listed (a walk of their pointers, nothing of the faces read).
bool SameFaces(const std::vector<sTextbox::Line>& lines, const std::vector<const NFace*>& faces) {
  size_t k = 0;
  for (const sTextbox::Line& line : lines)
    for (const std::shared_ptr<NFace>& face : line) {
      if (k == faces.size() || faces[k] != face.get()) return false;
      ++k;
    }
  return k == faces.size();
}

// The stamp of changes to what faces draw; 0 without the buffer manager, which counts them.
uint64_t FaceChanges() { return CBufferMgr::Exists() ? CBufferMgr::GetInstance().FaceChanges() : 0; }

}  // namespace

uint8_t CalcAlphaLetter(int i, int length, int alpha, int start, int count, int elapsed, int strength, int speed) {
  const auto full = static_cast<uint8_t>(alpha);
  if (i < start || count == -1) return full;
  const int flow_letter_idx = i - start;
  const int flow_text_length = length - start;
  TECORE_CHECK(flow_letter_idx >= 0 && flow_text_length >= 0);
  const int flow_text_strength = strength;
  TECORE_CHECK(flow_text_strength >= 0);
  const int64_t begin = static_cast<int64_t>(flow_letter_idx) * speed;
  if (elapsed <= begin) return 0;
  const int64_t window = strength == 0 ? speed : static_cast<int64_t>(strength) * speed;
  const int64_t d = elapsed - begin;
  if (d >= window || strength == 0) return full;
  return static_cast<uint8_t>(
      static_cast<int>(static_cast<float>(d) / static_cast<float>(window) * static_cast<float>(alpha)));
}

namespace {

// Its letters' programs are made between the next frames, before any draws them.
void WantTextPrograms() {
  if (CRenderMgr::Exists()) CRenderMgr::GetInstance().WantTextPrograms();
}

}  // namespace

CTextboxBuffer::CTextboxBuffer() { WantTextPrograms(); }
CTextboxBuffer::~CTextboxBuffer() = default;
CTextboxBuffer::CTextboxBuffer(const CTextboxBuffer& other) : CComponent(other), _bounding_box(other._bounding_box) {
  WantTextPrograms();
}

void CTextboxBuffer::DrawTextbox(NTextbox& textbox, int start, int count, int elapsed_ms) {
  const OnCameraDepthTestOff depth_test(RelationshipOf(textbox.GetState()) == CameraRelationship::on_camera);
  RenderTextbox(textbox, start, count, elapsed_ms);
  if (CRenderMgr::ShowsDebug(&RenderDebugOptions::wireframe)) RenderBoundingBox(textbox);
}

void CTextboxBuffer::RenderTextbox(NTextbox& textbox, int start, int count, int elapsed_ms) {
  const sTextbox& state = textbox.GetState();
  // The box is drawn every frame: the label is built only for a draw slow enough to be logged.
  const LazyLogClock clock(1000.0f,
                           [&textbox] { return fmt::format(L"RenderTextbox. name: '{}'", textbox.GetName()); });
  if (!CCameraMgr::Exists()) return;
  const glm::mat4 wvp = CCameraMgr::GetInstance().GetWVPMatrix(state.GetComponent<CTransform>(), RelationshipOf(state));
  const float alpha = state.GetComponent<CColour>().GetColour().a;
  const int letter_alpha = static_cast<int>(alpha);
  const int speed = state.GetTextSpeed();
  const int strength = state.textFlowStrength;
  const int length = static_cast<int>(state.getString().size());
  // The faces' read fades run in the box's update pass; here they are only read.
  if (state.lines.empty() || alpha == 0.0f) return;

  // One walk gives every shown letter its alpha: a line stops at its first hidden letter without counting it, so
  // every later letter of the box is hidden too. The batch then draws every shadow, then every fill.
  int letters = 0;
  for (const sTextbox::Line& line : state.lines) letters += static_cast<int>(line.size());
  if (!_glyphs) _glyphs = std::make_unique<CGlyphBatch>();
  const bool shadow = state.textShadow == 1;
  // A page whose faces and reveal are as they were at the last draw shows the same letters: they are not handed
  // over again. In the checking mode they are, and must come out the same. Without the buffer manager no change
  // is counted, so nothing is kept.
  LettersKey key{
      FaceChanges(), letters,
      letter_alpha,  shadow,
      length,        start,
      count,         count == -1 ? 0 : std::min<int64_t>(elapsed_ms, RevealEnd(letters, start, strength, speed)),
      strength,      speed};
  _kept_letters =
      CBufferMgr::Exists() && key == _letters_key && SameFaces(state.lines, _faces) && _glyphs->KeepLetters(letters);
  int i = _glyphs->GetLastAddedLetters();
  if (!_kept_letters || CRenderMgr::check_unchanged_frames) {
    _glyphs->Begin(letters);
    i = 0;
    for (const sTextbox::Line& line : state.lines) {
      for (const std::shared_ptr<NFace>& face : line) {
        const int u = CalcAlphaLetter(i, length, letter_alpha, start, count, elapsed_ms, strength, speed);
        if (u == 0) break;
        _glyphs->Add(*face, face->LetterAlphaFactor(u), shadow);
        ++i;
      }
    }
    if (_kept_letters && (_glyphs->GetLastRewrittenQuads() > 0 || i != _glyphs->GetLastAddedLetters()))
      CRenderMgr::ReportFrameCheck(
          fmt::format("text box '{}' kept its letters as unchanged, but added again they differ",
                      NHelper::ws2s(textbox.GetName())));
    // Handing the letters over changes nothing they draw: the count is read after it.
    key.face_changes = FaceChanges();
    _letters_key = key;
    _faces.clear();
    for (const sTextbox::Line& line : state.lines)
      for (const std::shared_ptr<NFace>& face : line) _faces.push_back(face.get());
  }
  if (const CMask* mask = state.FindComponent<CMask>())
    _glyphs->Draw(*mask, wvp);
  else if (i > 0)
    TECORE_REPORT_FAILED("parent_state.HasComponent<CMask>()");
  if (CRenderMgr::ShowsDebug(&RenderDebugOptions::wireframe)) _glyphs->DrawWireframes(wvp);
}

void CTextboxBuffer::RenderBoundingBox(NTextbox& textbox) {
  const sTextbox& state = textbox.GetState();
  if (!_bounding_box) {
    const bool free_text = textbox.GetNType() == NType::text;
    _bounding_box = std::make_shared<BoundingBoxBufferImpl>();
    _bounding_box->width = static_cast<float>(free_text ? static_cast<int>(state.textBounds.width) : state.width);
    _bounding_box->height = static_cast<float>(free_text ? static_cast<int>(state.textBounds.height) : state.height);
  }
  if (!CCameraMgr::Exists() || !CRenderMgr::Exists()) return;
  const glm::mat4 matrix = CCameraMgr::GetInstance().GetCameraTransformMatrix(RelationshipOf(state)) *
                           state.GetComponent<CTransform>().GetWorldMatrix() *
                           glm::scale(glm::mat4(1.0f), glm::vec3(_bounding_box->width, _bounding_box->height, 0.0f)) *
                           glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.0f));
  CRenderMgr::GetInstance().RenderWireframe(matrix, glm::vec4(153.0f, 50.0f, 204.0f, 255.0f), false);
}

}  // namespace qor
