// CTransform's setters in both unit systems, the local and world matrices and the points derived from them.
#include "81.Components/Transform/Transform.h"

#include <cmath>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Container.h"
#include "81.Components/Node.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "90.Utility/LineTrackVar/LineTrackHelper.h"

namespace qor {

namespace {
// One sequence for every stamp (main thread only): equal stamps always mean equal matrices.
uint64_t& StampCounter() {
  static uint64_t counter = 0;
  return counter;
}
uint64_t NextStamp() { return ++StampCounter(); }

uint64_t& RecomputeCounter() {
  static uint64_t counter = 0;
  return counter;
}

float Radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

float WrapDegrees(float value) {
  float wrapped = std::fmod(value, 360.0f);
  if (wrapped < 0) wrapped += 360.0f;
  // fmod of a tiny negative value plus 360 rounds to 360 itself.
  return wrapped >= 360.0f ? 0.0f : wrapped;
}

// Ry(y) Rx(x) Rz(z), angles in degrees.
glm::mat3 TurnYXZ(float x_degrees, float y_degrees, float z_degrees) {
  const float ax = Radians(x_degrees), ay = Radians(y_degrees), az = Radians(z_degrees);
  const float cx = std::cos(ax), sx = std::sin(ax);
  const float cy = std::cos(ay), sy = std::sin(ay);
  const float cz = std::cos(az), sz = std::sin(az);
  const glm::mat3 rx(1, 0, 0, 0, cx, sx, 0, -sx, cx);
  const glm::mat3 ry(cy, 0, -sy, 0, 1, 0, sy, 0, cy);
  const glm::mat3 rz(cz, sz, 0, -sz, cz, 0, 0, 0, 1);
  return ry * rx * rz;
}

// Most objects are not turned: their rotation is the one made once for no turn, the same bits as made each time
// (for +0 only: -0 turns into zeros of the other sign).
glm::mat3 RotationYXZ(float x_degrees, float y_degrees, float z_degrees) {
  const auto plus_zero = [](float degrees) { return degrees == 0.0f && !std::signbit(degrees); };
  if (plus_zero(x_degrees) && plus_zero(y_degrees) && plus_zero(z_degrees)) {
    static const glm::mat3 no_turn = TurnYXZ(0.0f, 0.0f, 0.0f);
    return no_turn;
  }
  return TurnYXZ(x_degrees, y_degrees, z_degrees);
}

CoreMath::Vector3 Projected(const glm::vec4& q) {
  // Affine matrices keep w at 1; a degenerate w is taken as 1 so that the result stays finite.
  const float w = (q.w == 0.0f || !std::isfinite(q.w)) ? 1.0f : q.w;
  return {q.x / w, q.y / w, q.z / w};
}
}  // namespace

// ---- TransformData ----

void TransformData::Changed() {
  dirty = true;
  stamp = NextStamp();
}

void TransformData::SetPosition(const CoreMath::Vector3& value) {
  if (position == value) return;
  position = value;
  Changed();
}

void TransformData::SetRotation(const CoreMath::Vector3& value) {
  rotation = {WrapDegrees(value.x), WrapDegrees(value.y), WrapDegrees(value.z)};
  Changed();
}

void TransformData::SetScale(const CoreMath::Vector3& value) {
  if (scale == value) return;
  scale = value;
  Changed();
}

void TransformData::SetBounds(const CoreMath::Vector3& value) {
  if (bounds && *bounds == value) return;
  bounds = value;
  Changed();
}

void TransformData::SetOrigin(const CoreMath::Vector3& value) {
  if (origin == value) return;
  origin = value;
  Changed();
}

namespace {

// T(position) T(pivot) R S T(-pivot): the linear part is R S, the translation position + pivot - R S pivot.
glm::mat4 LocalMatrixOf(const CoreMath::Vector3& position, const CoreMath::Vector3& rotation,
                        const CoreMath::Vector3& scale, const CoreMath::Vector3& bounds,
                        const CoreMath::Vector3& origin) {
  const glm::vec3 pivot(bounds.x * origin.x, bounds.y * origin.y, bounds.z * origin.z);
  glm::mat3 turn_scale = RotationYXZ(rotation.x, rotation.y, rotation.z);
  turn_scale[0] *= scale.x;
  turn_scale[1] *= scale.y;
  turn_scale[2] *= scale.z;
  const glm::vec3 offset = glm::vec3(position.x, position.y, position.z) + pivot - turn_scale * pivot;
  glm::mat4 matrix(turn_scale);
  matrix[3] = glm::vec4(offset, 1.0f);
  return matrix;
}

}  // namespace

const glm::mat4& TransformData::GetLocalMatrix() const {
  if (!dirty) return local_matrix;
  local_matrix = LocalMatrixOf(position, rotation, scale, bounds.value_or(CoreMath::Vector3{0, 0, 0}), origin);
  dirty = false;
  return local_matrix;
}

glm::mat4 TransformData::LocalMatrixTurnedTo(const CoreMath::Vector3& turned) const {
  const CoreMath::Vector3 wrapped{WrapDegrees(turned.x), WrapDegrees(turned.y), WrapDegrees(turned.z)};
  return LocalMatrixOf(position, wrapped, scale, bounds.value_or(CoreMath::Vector3{0, 0, 0}), origin);
}

// ---- CTransform ----

void CTransform::SetPosition(const CoreMath::Vector3& xyz) {
  _r = get_z_to_layer_multiplier() * xyz.z;
  _data.SetPosition(xyz);
}

void CTransform::setQorPositionXYR(const CoreMath::Vector3& xyr) {
  _r = xyr.z;
  _data.SetPosition({xyr.x, xyr.y, get_layer_to_z_multiplier() * xyr.z});
}

void CTransform::setQorR(float r) {
  _r = r;
  _data.SetPosition({GetPosition().x, GetPosition().y, get_layer_to_z_multiplier() * r});
}

void CTransform::SetPositionXY(const CoreMath::Vector2<float>& xy) { _data.SetPosition({xy.x, xy.y, GetPosition().z}); }

void CTransform::MoveLocal(const CoreMath::Vector3& step) {
  const float sign = _is_camera ? -1.0f : 1.0f;
  const CoreMath::Vector3& angles = GetRotation();
  const glm::vec3 v = RotationYXZ(sign * angles.x, sign * angles.y, angles.z) * glm::vec3(step.x, step.y, step.z);
  const CoreMath::Vector3 xyr = getQorPositionTLXYR();
  setQorPositionXYR({xyr.x + v.x, xyr.y + v.y, xyr.z + get_z_to_layer_multiplier() * v.z});
}

void CTransform::SetScale(const CoreMath::Vector3& percent) {
  _data.SetScale({percent.x / 100.0f * _scale_multiplier, percent.y / 100.0f * _scale_multiplier,
                  percent.z / 100.0f * _scale_multiplier});
}

CoreMath::Vector3 CTransform::GetScale() const {
  const CoreMath::Vector3& stored = _data.GetScale();
  return {stored.x * 100.0f / _scale_multiplier, stored.y * 100.0f / _scale_multiplier,
          stored.z * 100.0f / _scale_multiplier};
}

void CTransform::SetScaleMultiplier(float multiplier) {
  if (multiplier == 0.0f || !std::isfinite(multiplier)) multiplier = 1.0f;
  const float factor = multiplier / _scale_multiplier;
  const CoreMath::Vector3& stored = _data.GetScale();
  _data.SetScale({stored.x * factor, stored.y * factor, stored.z * factor});
  _scale_multiplier = multiplier;
}

void CTransform::SetBoundsCentred(const CoreMath::Vector2<float>& size) {
  _data.SetBounds({size.x, size.y, 0});
  _data.SetOrigin({0.5f, 0.5f, 0});
}

// Only a transform some link named can leave a link behind that names nothing.
CTransform::~CTransform() {
  if (_link_target.IsSet()) LineTrackHelper::NoteChange();
}

CTransform::LinkKey CTransform::CurrentLinkKey() {
  LinkKey key;
  key.changes = LineTrackHelper::GetChangeCount();
  key.gameplay = LineTrackHelper::IsGameplayMode();
  // Outside gameplay mode a read drops the entries after the main parser's line, so the line is part of it.
  key.main_line = key.gameplay ? 0 : LineTrackHelper::GetMainParserLine();
  return key;
}

const CTransform* CTransform::FindParentTransform(bool& cacheable) const {
  cacheable = true;
  if (!HasContainer()) return nullptr;
  NObj* obj = GetContainer()->GetOwnerObj();
  TECORE_CHECK(obj);
  if (!obj) {
    cacheable = false;
    return nullptr;
  }
  const NState_Abstract& state = obj->GetAbstractState();
  const CNode* node = state.FindComponent<CNode>();
  // A missing node or a node without an owner object is reported on every look-up.
  if (node == nullptr || (node->HasContainer() && node->GetContainer()->GetOwnerObj() == nullptr)) cacheable = false;
  NObj* parent = state.GetComponent<CNode>().GetParent();
  return parent ? parent->GetAbstractState().FindComponent<CTransform>() : nullptr;
}

const glm::mat4& CTransform::GetTransformWorld() const {
  if (_world_locked) return _world_matrix;
  return WorldMatrix(CurrentLinkKey());
}

const glm::mat4& CTransform::WorldMatrix(const LinkKey& key) const {
  if (_world_locked) return _world_matrix;
  const CTransform* parent = _link_parent;
  LinkKey current = key;
  if (_link_key.changes == 0 || !(_link_key == key)) {
    bool cacheable = true;
    parent = FindParentTransform(cacheable);
    _link_parent = parent;
    // The look-up itself may drop later entries: the key after it is the one its result holds under.
    current = CurrentLinkKey();
    _link_key = cacheable ? current : LinkKey{};
    if (cacheable && parent) parent->_link_target.Set();
  }
  const glm::mat4* parent_world = parent ? &parent->WorldMatrix(current) : nullptr;
  const uint64_t parent_stamp = parent ? parent->_world_stamp : 0;
  if (_world_stamp != 0 && _built_local_stamp == _data.GetStamp() && _built_parent_stamp == parent_stamp)
    return _world_matrix;
  _world_matrix = parent_world ? *parent_world * _data.GetLocalMatrix() : _data.GetLocalMatrix();
  _built_local_stamp = _data.GetStamp();
  _built_parent_stamp = parent_stamp;
  _world_stamp = NextStamp();
  ++RecomputeCounter();
  return _world_matrix;
}

const CTransform* CTransform::CurrentParentTransform() const {
  if (_link_key.changes != 0 && _link_key == CurrentLinkKey()) return _link_parent;
  bool cacheable = true;
  return FindParentTransform(cacheable);
}

glm::mat4 CTransform::WorldMatrixTurnedTo(const CoreMath::Vector3& rotation) const {
  const glm::mat4 local = _data.LocalMatrixTurnedTo(rotation);
  const CTransform* parent = CurrentParentTransform();
  return parent ? parent->GetTransformWorld() * local : local;
}

glm::mat4 CTransform::WorldMatrixMovedBy(const CoreMath::Vector2<float>& offset) const {
  glm::mat4 local = _data.GetLocalMatrix();
  local[3] += glm::vec4(offset.x, offset.y, 0.0f, 0.0f);
  const CTransform* parent = CurrentParentTransform();
  return parent ? parent->GetTransformWorld() * local : local;
}

uint64_t CTransform::WorldRecomputations() { return RecomputeCounter(); }

CoreMath::Vector3 CTransform::GetWorldCentre() const { return WorldCentreUnder(GetTransformWorld()); }

CoreMath::Vector3 CTransform::WorldCentreUnder(const glm::mat4& world) const {
  const CoreMath::Vector3 b = GetBounds();
  return Projected(world * glm::vec4(b.x * 0.5f, b.y * 0.5f, b.z * 0.5f, 1.0f));
}

CoreMath::Vector3 CTransform::GetWorldCentreQor() const {
  const CoreMath::Vector3 centre = GetWorldCentre();
  return {centre.x, centre.y, get_z_to_layer_multiplier() * centre.z};
}

float CTransform::GetWorldCentreR() const { return GetWorldCentreQor().z; }

CoreMath::Vector3 CTransform::GetLocalCentreQor() const {
  const CoreMath::Vector3 b = GetBounds();
  const CoreMath::Vector3 centre =
      Projected(_data.GetLocalMatrix() * glm::vec4(b.x * 0.5f, b.y * 0.5f, b.z * 0.5f, 1.0f));
  return {centre.x, centre.y, get_z_to_layer_multiplier() * centre.z};
}

CoreMath::Vector3 CTransform::TransformPoint(const CoreMath::Vector3& point) const {
  const float sign = _is_camera ? -1.0f : 1.0f;
  const CoreMath::Vector3& angles = GetRotation();
  const glm::vec3 turned =
      RotationYXZ(sign * angles.x, sign * angles.y, angles.z) * glm::vec3(point.x, point.y, point.z);
  const CoreMath::Vector3 centre = GetWorldCentre();
  return {centre.x + turned.x, centre.y + turned.y, centre.z + turned.z};
}

std::optional<CoreMath::Vector2<float>> CTransform::LocalPointAt(const CoreMath::Vector2<float>& p) const {
  return LocalPointAt(p, GetTransformWorld());
}

std::optional<CoreMath::Vector2<float>> CTransform::LocalPointAt(const CoreMath::Vector2<float>& p,
                                                                 const glm::mat4& m) const {
  const float z = GetBounds().z * 0.5f;
  const bool affine = m[0][3] == 0.0f && m[1][3] == 0.0f && m[2][3] == 0.0f && m[3][3] == 1.0f;
  if (affine) {
    // Screen x and y of local (u, v, z): the first two rows of the matrix, solved for u and v.
    const float a = m[0][0], b = m[1][0], c = m[0][1], d = m[1][1];
    const float det = a * d - b * c;
    if (det == 0.0f || !std::isfinite(det)) return std::nullopt;
    const float rx = p.x - (m[2][0] * z + m[3][0]);
    const float ry = p.y - (m[2][1] * z + m[3][1]);
    return CoreMath::Vector2<float>{(d * rx - b * ry) / det, (a * ry - c * rx) / det};
  }
  // Seen in perspective the plane z is a projective map of (u, v, 1) onto the screen's (x w, y w, w): inverted.
  const glm::mat3 plane(glm::vec3(m[0][0], m[0][1], m[0][3]), glm::vec3(m[1][0], m[1][1], m[1][3]),
                        glm::vec3(m[2][0] * z + m[3][0], m[2][1] * z + m[3][1], m[2][3] * z + m[3][3]));
  const float det = glm::determinant(plane);
  if (det == 0.0f || !std::isfinite(det)) return std::nullopt;
  const glm::vec3 q = glm::inverse(plane) * glm::vec3(p.x, p.y, 1.0f);
  // Behind the eye, or on its horizon: nothing of the plane is drawn at p.
  if (!(q.z > 0.0f) || !std::isfinite(q.x) || !std::isfinite(q.y)) return std::nullopt;
  return CoreMath::Vector2<float>{q.x / q.z, q.y / q.z};
}

CoreMath::Vector3 CTransform::RotateVector(const CoreMath::Vector3& direction,
                                           const CoreMath::Vector3& extra_rotation) const {
  const float sign = _is_camera ? -1.0f : 1.0f;
  const CoreMath::Vector3& angles = GetRotation();
  const glm::vec3 turned = RotationYXZ(sign * (angles.x + extra_rotation.x), sign * (angles.y + extra_rotation.y),
                                       angles.z + extra_rotation.z) *
                           glm::vec3(direction.x, direction.y, direction.z);
  return {turned.x, turned.y, turned.z};
}

}  // namespace qor
