// CPathfinderMgr's model walk areas: a model's vertex positions (read from its glTF file) as the walk surface, and
// objects carrying a CTerrain placed on that surface once per frame.
#include <fmt/xchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "80.Obj/00/Obj.h"
#include "80.Obj/Model/NModel.h"
#include "81.Components/Buffers/ModelBuffer/GltfFile.h"
#include "81.Components/Buffers/ModelBuffer/ModelBuffer.h"
#include "81.Components/Terrain/Terrain.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Tween/TweenCtrl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"

namespace qor {
namespace {

// Only this many vertices are listed in the log when a model becomes the walk area: a real model has tens of
// thousands, and listing them all would stall the game and flood the log.
constexpr size_t kLoggedVertices = 64;
// Farther than this (world units) from the nearest surface point, an object is drawn toward the surface.
constexpr float kSnapDistance = 500.0f;
// A damaged file may link nodes into a loop or nest them without end; deeper trees are cut here.
constexpr int kMaxNodeDepth = 64;
// Positions are kept on a grid of 1/4096 unit, so that vertices that two node transforms place at one point
// share their keys.
constexpr double kGrid = 4096.0;

float OnGrid(float value) { return static_cast<float>(std::round(static_cast<double>(value) * kGrid) / kGrid); }

// Which vertices of a mesh's faces make the surface: those of the faces turned up the model, or every vertex.
enum class Faces { turned_up, all };

// The vertices of the triangles whose front (glTF's counter-clockwise side, seen after the node's matrix) looks up
// the model: the ground, the tops of shelves and boxes; walls, undersides and ceilings are not stood on. Every
// vertex of a primitive without faces (points, lines); none when the primitive's indices cannot be read. The faces
// turned up are added to `up_faces` as their corners' indices.
std::optional<std::vector<bool>> VerticesFacingUp(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                                  const std::vector<glm::vec3>& placed, bool mirrored,
                                                  std::vector<std::array<uint32_t, 3>>& up_faces) {
  const int mode = primitive.mode < 0 ? TINYGLTF_MODE_TRIANGLES : primitive.mode;
  if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP && mode != TINYGLTF_MODE_TRIANGLE_FAN)
    return std::vector<bool>(placed.size(), true);
  std::vector<uint32_t> order;
  if (primitive.indices >= 0) {
    std::optional<std::vector<uint32_t>> indices = GltfFile::ReadIndices(model, primitive.indices, placed.size());
    if (!indices) return std::nullopt;
    order = std::move(*indices);
  } else {
    order.resize(placed.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  }
  if (mode == TINYGLTF_MODE_TRIANGLES)
    order.resize(order.size() - order.size() % 3);
  else
    order = GltfFile::TriangleList(mode, order);
  std::vector<bool> up(placed.size(), false);
  for (size_t t = 0; t + 2 < order.size(); t += 3) {
    const glm::vec3& a = placed[order[t]];
    const float turn = glm::cross(placed[order[t + 1]] - a, placed[order[t + 2]] - a).y;
    if (!(mirrored ? turn < 0.0f : turn > 0.0f)) continue;
    up[order[t]] = up[order[t + 1]] = up[order[t + 2]] = true;
    up_faces.push_back({order[t], order[t + 1], order[t + 2]});
  }
  return up;
}

bool Finite(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Keeps the faces turned up, on the positions' grid, with the vertices they are corners of.
void AddSurfaceFaces(const std::vector<glm::vec3>& placed, const std::vector<std::array<uint32_t, 3>>& up_faces,
                     CPathfinderMgr::SurfaceFaces& out) {
  for (const std::array<uint32_t, 3>& face : up_faces) {
    if (!Finite(placed[face[0]]) || !Finite(placed[face[1]]) || !Finite(placed[face[2]])) continue;
    CPathfinderMgr::SurfaceFaces::Corners corners{};
    const auto id = static_cast<uint32_t>(out.faces.size());
    for (size_t k = 0; k < 3; ++k) {
      const glm::vec3& p = placed[face[k]];
      corners.x[k] = OnGrid(p.x);
      corners.z[k] = OnGrid(p.z);
      std::vector<uint32_t>& of_vertex = out.of_vertex[{corners.x[k], corners.z[k], OnGrid(p.y)}];
      if (of_vertex.empty() || of_vertex.back() != id) of_vertex.push_back(id);
    }
    out.faces.push_back(corners);
  }
}

// Adds the surface positions of every primitive of the mesh, placed by the node's matrix (and, with `surface`, the
// faces turned up).
bool AddMeshPositions(const tinygltf::Model& model, int mesh_index, const glm::mat4& matrix, Faces faces,
                      CPathfinderMgr::VertexMap& out, CPathfinderMgr::SurfaceFaces* surface) {
  if (mesh_index < 0 || static_cast<size_t>(mesh_index) >= model.meshes.size()) return true;
  // A matrix that mirrors the mesh turns its faces the other way round.
  const bool mirrored = glm::determinant(glm::mat3(matrix)) < 0.0f;
  for (const tinygltf::Primitive& primitive : model.meshes[static_cast<size_t>(mesh_index)].primitives) {
    const auto found = primitive.attributes.find("POSITION");
    if (found == primitive.attributes.end()) continue;
    const std::optional<GltfFile::AccessorView> view = GltfFile::ViewOf(model, found->second);
    if (!view || view->components != 3) return false;
    std::vector<glm::vec3> placed(view->count);
    for (size_t i = 0; i < view->count; ++i)
      placed[i] =
          glm::vec3(matrix * glm::vec4(GltfFile::AccessorFloat(*view, i, 0), GltfFile::AccessorFloat(*view, i, 1),
                                       GltfFile::AccessorFloat(*view, i, 2), 1.0f));
    std::vector<bool> kept(placed.size(), true);
    if (faces == Faces::turned_up) {
      std::vector<std::array<uint32_t, 3>> up_faces;
      std::optional<std::vector<bool>> up = VerticesFacingUp(model, primitive, placed, mirrored, up_faces);
      if (!up) return false;
      kept = std::move(*up);
      if (surface != nullptr) AddSurfaceFaces(placed, up_faces, *surface);
    }
    for (size_t i = 0; i < placed.size(); ++i) {
      const glm::vec3& p = placed[i];
      if (!kept[i] || !Finite(p)) continue;
      out[OnGrid(p.x)][OnGrid(p.z)].insert(OnGrid(p.y));
    }
  }
  return true;
}

// The positions of a node and its children, as the model is drawn.
bool AddNodePositions(const tinygltf::Model& model, int index, const glm::mat4& parent, int depth, Faces faces,
                      std::unordered_set<int>& visited, CPathfinderMgr::VertexMap& out,
                      CPathfinderMgr::SurfaceFaces* surface) {
  if (index < 0 || static_cast<size_t>(index) >= model.nodes.size() || depth > kMaxNodeDepth ||
      !visited.insert(index).second)
    return true;
  const tinygltf::Node& node = model.nodes[static_cast<size_t>(index)];
  const glm::mat4 matrix = parent * GltfFile::NodeTransformation(node);
  if (!AddMeshPositions(model, node.mesh, matrix, faces, out, surface)) return false;
  for (const int child : node.children)
    if (!AddNodePositions(model, child, matrix, depth + 1, faces, visited, out, surface)) return false;
  return true;
}

// The surface positions of the meshes as the model buffer draws them: the default scene's node tree, or the first
// mesh alone. False when the file's meshes cannot be read.
bool AddModelPositions(const tinygltf::Model& model, Faces faces, CPathfinderMgr::VertexMap& out,
                       CPathfinderMgr::SurfaceFaces* surface) {
  if (model.defaultScene >= 0) {
    if (static_cast<size_t>(model.defaultScene) >= model.scenes.size()) return false;
    std::unordered_set<int> visited;
    for (const int node : model.scenes[static_cast<size_t>(model.defaultScene)].nodes)
      if (!AddNodePositions(model, node, glm::mat4(1.0f), 0, faces, visited, out, surface)) return false;
    return true;
  }
  return model.meshes.empty() || AddMeshPositions(model, 0, glm::mat4(1.0f), faces, out, surface);
}

// Whether the face covers the point seen from above, its edges included.
bool Covers(const CPathfinderMgr::SurfaceFaces::Corners& face, float x, float z) {
  const auto side = [&face, x, z](size_t a, size_t b) {
    return (face.x[b] - face.x[a]) * (z - face.z[a]) - (face.z[b] - face.z[a]) * (x - face.x[a]);
  };
  const float ab = side(0, 1);
  const float bc = side(1, 2);
  const float ca = side(2, 0);
  // Within a small part of the face's size of an edge counts as on it.
  const float area = std::abs(side(0, 1) + side(1, 2) + side(2, 0)) + std::abs(ab) + std::abs(bc) + std::abs(ca);
  const float tolerance = 1e-5f * area;
  return (ab >= -tolerance && bc >= -tolerance && ca >= -tolerance) ||
         (ab <= tolerance && bc <= tolerance && ca <= tolerance);
}

// Whether a face the vertex is a corner of covers the point seen from above.
bool OnFaceOver(const CPathfinderMgr::SurfaceFaces& surface, float vertex_x, float vertex_z, float vertex_y, float x,
                float z) {
  const auto found = surface.of_vertex.find({vertex_x, vertex_z, vertex_y});
  if (found == surface.of_vertex.end()) return false;
  for (const uint32_t face : found->second)
    if (Covers(surface.faces[face], x, z)) return true;
  return false;
}

glm::vec3 Projected(const glm::vec4& p) { return glm::vec3(p) / p.w; }

}  // namespace

std::pair<CPathfinderMgr::VertexMap, bool> CPathfinderMgr::FetchModelPositions(const tstring& filepath_from_qor_root,
                                                                               SurfaceFaces* faces) {
  if (faces != nullptr) *faces = {};
  std::shared_ptr<NStream> stream;
  if (!filepath_from_qor_root.empty() && CStreamLoadMgr::Exists())
    stream = CStreamLoadMgr::GetInstance().get_stream(filepath_from_qor_root, StreamLifetime::dont_cache);
  if (!stream) {
    LogOrConsole(kLogError,
                 fmt::format(L"[NTerrain::Create] loadFromStream FAILED. filepath:{}", filepath_from_qor_root));
    return {VertexMap{}, false};
  }
  tinygltf::Model model;
  std::string error;
  std::string warning;
  if (!GltfFile::Parse(*stream, GltfFile::LooksBinary(stream->getData()), model, error, warning)) {
    LogOrConsole(kLogError, "glTF import failed: " + error);
    return {VertexMap{}, false};
  }

  // What objects stand on: the faces turned up. A model with none (only walls, a ceiling, points or lines) offers
  // every vertex it has.
  VertexMap positions;
  SurfaceFaces read_faces;
  if (!AddModelPositions(model, Faces::turned_up, positions, &read_faces)) return {VertexMap{}, false};
  if (positions.empty() && !AddModelPositions(model, Faces::all, positions, nullptr)) return {VertexMap{}, false};
  if (faces != nullptr) *faces = std::move(read_faces);
  return {std::move(positions), true};
}

bool CPathfinderMgr::ReadModelPositions(const std::shared_ptr<NObj>& model) {
  _positions_source = model;
  const std::shared_ptr<CModelBuffer>& buffer = static_cast<NModel&>(*model).GetModelBuffer();
  auto [fetched, fetched_ok] =
      FetchModelPositions(buffer ? buffer->getFilepathFromQorRoot() : tstring(), &surface_faces);
  if (!fetched_ok) {
    LogOrConsole(kLogError, "could not fetch vertex data");
    return false;
  }
  positions = std::move(fetched);
  if (positions.empty()) {
    LogOrConsole(kLogError, "no vertex data");
    return false;
  }
  return true;
}

bool CPathfinderMgr::setWalkArea_Model(const tstring& obj_name) {
  const ObjSearchResult found = CObjHelper::searchObjWithName(obj_name, {NType::model}, false);
  if (!found.is_valid_search || !found.foundEntity) {
    LogOrConsole(kLogError, fmt::format(L"could not find obj: {} that can be a walkable area (model)", obj_name));
    return false;
  }
  if (!ReadModelPositions(found.foundEntity)) return false;

  // The first vertices in map order, and how many more there are.
  size_t listed = 0;
  size_t total = 0;
  for (const auto& [x, by_z] : positions)
    for (const auto& [z, ys] : by_z)
      for (const float y : ys) {
        if (listed < kLoggedVertices) {
          LogOrConsole(kLogInfo, fmt::format("x:{}, z:{}, y:{}", x, z, y));
          ++listed;
        }
        ++total;
      }
  if (total > listed)
    LogOrConsole(kLogInfo, fmt::format("... and {} more vertices of {}", total - listed, NHelper::ws2s(obj_name)));

  _walk_tilelayer_name.PushNewVal(obj_name);
  _updated_at = {};
  if (!CObjHelper::RefreshObjRefByName(_walkarea_ref_obj, found.foundEntity->GetName())) {
    TECORE_REPORT_FAILED("_walkarea_ref_obj.Update(_walk_tilelayer_name.PushNewVal(obj_name))");
    return false;
  }
  return true;
}

void CPathfinderMgr::update_transform(NObj& obj) {
  if (!HoldsWalkAreaObj() || _walkarea_ref_obj->GetNType() != NType::model) return;
  // Another model under the walk area's name (made again, or a loaded game's): its own surface.
  if (_positions_source.lock() != _walkarea_ref_obj && !ReadModelPositions(_walkarea_ref_obj)) {
    positions.clear();
    surface_faces = {};
  }
  NState_Abstract& state = obj.ChangeAbstractStateInPlace();
  CTransform* transform = state.FindComponent<CTransform>();
  CTransform* model_transform = _walkarea_ref_obj->ChangeAbstractStateInPlace().FindComponent<CTransform>();
  if (transform == nullptr || model_transform == nullptr) return;
  const CTerrain* terrain = state.FindComponent<CTerrain>();

  // The object's centre, lowered by its height above the surface (y grows down the screen), so that the centre
  // itself comes to stand that height above it; in the file's coordinates below, where y grows up the model: the
  // model is drawn mirrored in its own y, and its surface is taken where it is drawn.
  const CoreMath::Vector3 world_centre = transform->GetWorldCentre();
  glm::vec3 centre(world_centre.x, world_centre.y, world_centre.z);
  if (terrain != nullptr) centre.y += terrain->height_offset;
  const glm::mat4 model_matrix = model_transform->GetTransformWorld() * CModelBuffer::MirrorY();
  // A model scaled to nothing has no surface to stand on.
  if (glm::determinant(model_matrix) == 0.0f) return;
  const glm::vec3 local = Projected(glm::inverse(model_matrix) * glm::vec4(centre, 1.0f));
  if (positions.empty()) {
    TECORE_REPORT_FAILED("!positions.empty()");
    return;
  }

  // The surface points around the centre: at most two x keys, and for each at most two z keys. A point's height is
  // the first not below the centre, else its highest; of the points, the lowest height counts. Where faces hold
  // the points, only heights of the faces over the centre count (of two boxes that touch, the seam holds both
  // tops: the one of the box the centre stands over, inside or under is taken); the others' when none does.
  std::array<glm::vec3, 4> closest_xz_positions;
  size_t candidates = 0;
  float height = std::numeric_limits<float>::max();
  float height_over = std::numeric_limits<float>::max();
  bool found_over = false;
  auto iter_x = positions.lower_bound(local.x);
  if (iter_x == positions.end()) --iter_x;
  for (int i = 0; i < 2; ++i) {
    const auto& by_z = iter_x->second;
    if (by_z.empty()) {
      TECORE_REPORT_FAILED("!iter_x->second.empty()");
      return;
    }
    auto iter_z = by_z.lower_bound(local.z);
    if (iter_z == by_z.end()) --iter_z;
    for (int j = 0; j < 2; ++j) {
      closest_xz_positions[candidates++] = glm::vec3(iter_x->first, 0.0f, iter_z->first);
      const std::set<float>& ys = iter_z->second;
      if (ys.empty()) {
        TECORE_REPORT_FAILED("!iter_z->second.empty()");
        return;
      }
      const auto above = ys.lower_bound(local.y);
      height = std::min(height, above == ys.end() ? *ys.rbegin() : *above);
      if (!surface_faces.faces.empty()) {
        std::optional<float> first_above;
        std::optional<float> highest;
        for (const float y : ys) {
          if (!OnFaceOver(surface_faces, iter_x->first, iter_z->first, y, local.x, local.z)) continue;
          if (!first_above && y >= local.y) first_above = y;
          highest = y;
        }
        if (highest) {
          height_over = std::min(height_over, first_above.value_or(*highest));
          found_over = true;
        }
      }
      if (iter_z == by_z.begin()) break;
      --iter_z;
    }
    if (iter_x == positions.begin()) break;
    --iter_x;
  }
  if (candidates == 0) {
    TECORE_REPORT_FAILED("!closest_xz_positions.empty()");
    return;
  }

  if (found_over) height = height_over;

  // Height: the surface point straight below (or above) the centre.
  const glm::vec3 surface = Projected(model_matrix * glm::vec4(local.x, height, local.z, 1.0f));
  const CoreMath::Vector3 scale = transform->GetScale();
  const CoreMath::Vector2<float> xy = transform->GetPositionXY();
  transform->SetPositionXY({xy.x, xy.y + (surface.y - centre.y) * scale.y / 100.0f});

  // The nearest surface point across: an object far off the surface is drawn toward it.
  glm::vec3 nearest = closest_xz_positions[0];
  float nearest_distance = glm::distance(nearest, glm::vec3(local.x, 0.0f, local.z));
  for (size_t k = 1; k < candidates; ++k) {
    const float distance = glm::distance(closest_xz_positions[k], glm::vec3(local.x, 0.0f, local.z));
    if (distance < nearest_distance) {
      nearest = closest_xz_positions[k];
      nearest_distance = distance;
    }
  }
  // The way to it in world units (a direction: the model's place does not count).
  const glm::vec3 away = glm::vec3(model_matrix * glm::vec4(nearest.x - local.x, 0.0f, nearest.z - local.z, 0.0f));
  if (glm::length(away) > kSnapDistance) {
    // Spread over the frame time; before two frames were drawn there is none to spread over.
    const double delta_ms = CTimeMgr::Exists() ? CTimeMgr::GetInstance().GetDeltaRenderMs() : 0.0;
    if (delta_ms > 0.0) {
      CoreMath::Vector3 xyr = transform->getQorPositionTLXYR();
      xyr.x += static_cast<float>(away.x * scale.x / 100.0f / delta_ms);
      xyr.z += static_cast<float>(CTransform::get_z_to_layer_multiplier() * away.z * scale.z / 100.0f / delta_ms);
      transform->setQorPositionXYR(xyr);
    }
  } else if (CTweenCtrl* tweens = state.FindComponent<CTweenCtrl>()) {
    static const CTweenCtrl::TweenTypes kDepthMoves{TweenType::SpeedZ, TweenType::MoveZ, TweenType::LocalMoveZ};
    static const tstring kRequester = L"qor::CPathfinderMgr";
    tweens->RemoveTweenTypeExclusion(kDepthMoves, kRequester);
  }

  // The world matrix was frozen for this frame before the object was placed: it is drawn where it stands now.
  if (transform->IsWorldLocked()) {
    transform->ClearWorldLock();
    transform->Update_Last();
  }
}

}  // namespace qor
