// NFace: one laid-out character of a text box, a small object that is its own state: the glyph's face buffer,
// its transform, and the optional read transition that dims already-read text. Faces are held by the text box
// state's lines (never by the object manager) and updated and drawn by the text box's render buffer.
#pragma once

#include <glm/fwd.hpp>
#include <memory>
#include <optional>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Buffers/FaceBuffer/FaceBuffer.h"
#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

namespace qor {

class CTransform;
class SavedFontPaths;
struct sTextbox;

// The fade of an already-read glyph from full alpha to dest_alpha over transition_ms.
struct ReadTransition {
  int dest_alpha = 255;
  float transition_ms = 0.0f;
  float time_passed_ms = 0.0f;

  // 1 at the start, dest_alpha / 255 at the end and afterwards; a zero duration ends at once.
  float GetAlphaFactor() const;
};

class NFace : public NObj, public NState_Abstract {
 public:
  // Object type face, no name; the state holds its node and its transform.
  NFace();
  NFace(const NFace&) = delete;
  // What one face takes with its components and its place in its text box's lines (measured), counted against the
  // media total for as long as the face lives.
  static constexpr uint64_t kLaidOutBytes = 2432;
  NFace& operator=(const NFace&) = delete;
  ~NFace() override;

  CFaceBuffer& GetBuffer() { return _buffer; }
  const CFaceBuffer& GetBuffer() const { return _buffer; }
  NFace& GetState() { return *this; }
  // The face's own transform (a failed check when it is missing). Taking it to change counts as a change to what
  // the face draws (CFaceBuffer::NoteDrawnChange); reading it through a const face does not.
  CTransform& GetTransform();
  const CTransform& GetTransform() const;
  const NState_Abstract& GetAbstractState() const override { return *this; }
  NState_Abstract& ChangeAbstractState(NStateGetMethod) override { return *this; }
  // A new face with this one's buffer, placement and read transition; a state entry that restyles glyphs shared
  // with earlier lines restyles copies, so those lines keep their look.
  std::shared_ptr<NFace> Copy() const;
  // What renewing the faces of one page shares, taken once when it is made: the screen space on top then and a
  // default transform.
  class Renewal {
   public:
    Renewal();
    Renewal(const Renewal&) = delete;
    Renewal& operator=(const Renewal&) = delete;
    ~Renewal();

   private:
    friend class NFace;
    ScreenSpaceInfo _screen_space;
    std::unique_ptr<CTransform> _default_transform;
  };
  // Makes a face that only its caller holds as a new one again: running from the current line, in the renewal's
  // screen space, with a default transform and buffer and no read transition. A layout that replaces a page
  // renews the old page's faces instead of destroying them and building new ones. False, and the face unchanged,
  // when it holds more than the layout gave it (a name, another component, a child or parent, another type).
  bool Renew(Renewal& renewal);

  // The components' update, the object's, then the read transition's clock (dropped outside gameplay mode).
  void Update() override;

  // Letter alpha 0 to 255; parent is the text box's projection x view x world matrix.
  void RenderFace(const sTextbox& state, const glm::mat4& parent, int letter_alpha);
  void RenderShadow(const sTextbox& state, const glm::mat4& parent, int letter_alpha);

  // The factor (0 to 1) the glyph's colour alpha is drawn at for that letter alpha (0 to 255): the letter alpha
  // times the running read transition's factor.
  float LetterAlphaFactor(int letter_alpha) const;

  // Stored only when none is set; it changes nothing until started.
  void SetReadTransition(const ReadTransition& transition);
  void StartReadTransition();
  const std::optional<ReadTransition>& GetReadTransition() const { return _read_transition; }
  bool HasStartedReadTransition() const { return _started_read_transition; }

  // The common object part, then "properties": character, font path, style, colours, base position and the read
  // transition. The shadow offset and the glyph geometry are not saved.
  void SaveToData(pugi::xml_node obj_node) override;
  // A face from its saved element, its font fetched from the pool again; empty (a failed check) without the
  // element, the common part or the font.
  static std::shared_ptr<NFace> CreateFromData(pugi::xml_node obj_node);
  // The same for one of a run of faces (a text box's), whose font paths `font_paths` works out once per name.
  static std::shared_ptr<NFace> CreateFromData(pugi::xml_node obj_node, SavedFontPaths& font_paths);

 private:
  glm::mat4 FaceMatrix(const glm::mat4& parent);

  CFaceBuffer _buffer;
  CTransform* _transform = nullptr;
  DecodeBudget::Charge _charge{DecodeBudget::Kind::media_total};
  std::optional<ReadTransition> _read_transition;
  bool _started_read_transition = false;
};

}  // namespace qor
