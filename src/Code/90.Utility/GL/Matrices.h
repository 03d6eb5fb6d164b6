// The matrix forms the engine's drawing code is written in, on glm (column-major): a camera placed with
// look-at, and orthographic (given by its size; a negative height turns y downward) and perspective projections.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace qor::GL {

// The placement of a camera at `eye` looking at `target`: columns right, up, back (eye minus target) and eye.
// Its inverse is the view matrix of that camera.
glm::mat4 LookAtPlacement(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up);
// Maps x in [-w/2, w/2] and y in [-h/2, h/2] to [-1, 1] and z from -near to -far onto [-1, 1].
glm::mat4 OrthographicProjection(const glm::vec2& size, float near_plane, float far_plane);
// A perspective projection with the vertical field of view in radians; a negative field of view with a negative
// aspect keeps x and turns y downward. A far plane of +infinity gives the infinite form.
glm::mat4 PerspectiveProjection(float fov_radians, float aspect, float near_plane, float far_plane);

}  // namespace qor::GL
