// Look-at placement and orthographic projection.
#include "90.Utility/GL/Matrices.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <limits>

namespace qor::GL {

// Builds camera and projection matrices column by column, so m[3][2] is the z translation. The
// placement needs an `up` that is not parallel to the viewing direction, or the cross product is
// zero and cannot be normalised.
glm::mat4 LookAtPlacement(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up) {
  const glm::vec3 back = glm::normalize(eye - target);
  const glm::vec3 right = glm::normalize(glm::cross(up, back));
  const glm::vec3 real_up = glm::cross(back, right);
  return glm::mat4(glm::vec4(right, 0.0f), glm::vec4(real_up, 0.0f), glm::vec4(back, 0.0f), glm::vec4(eye, 1.0f));
}

glm::mat4 OrthographicProjection(const glm::vec2& size, float near_plane, float far_plane) {
  glm::mat4 m(1.0f);
  m[0][0] = 2.0f / size.x;
  m[1][1] = 2.0f / size.y;
  // With near 1 and far 3 this is -1 and the translation -2, so z = -1 lands on -1 and z = -3 on
  // 1.
  m[2][2] = 2.0f / (near_plane - far_plane);
  m[3][2] = (near_plane + far_plane) / (near_plane - far_plane);
  return m;
}

glm::mat4 PerspectiveProjection(float fov_radians, float aspect, float near_plane, float far_plane) {
  const float t = std::tan(fov_radians / 2.0f);
  glm::mat4 m(0.0f);
  m[0][0] = (1.0f / t) / aspect;
  m[1][1] = 1.0f / t;
  m[2][3] = -1.0f;
  // The finite formulas would divide infinity by infinity here, so their limits are used.
  if (far_plane == std::numeric_limits<float>::infinity()) {
    m[2][2] = -1.0f;
    m[3][2] = -2.0f * near_plane;
  } else {
    m[2][2] = (near_plane + far_plane) / (near_plane - far_plane);
    m[3][2] = 2.0f * far_plane * near_plane / (near_plane - far_plane);
  }
  return m;
}

}  // namespace qor::GL
