// ShaderProgram: one GL program built from GLSL ES 3.00 vertex and fragment sources (the version line is put
// in front here; the sources carry none), with uniform look-up and setters. The base of every engine program.
#pragma once

#include <glm/fwd.hpp>
#include <span>
#include <string>
#include <string_view>

#include "90.Utility/GL/GLTypes.h"

namespace qor::GL {

class ShaderProgram {
 public:
  ShaderProgram();
  virtual ~ShaderProgram();
  ShaderProgram(const ShaderProgram&) = delete;
  ShaderProgram& operator=(const ShaderProgram&) = delete;

  Id id() const { return _id; }
  // Compiles both stages and links them; false with the driver's compile or link log in `error_log`.
  bool build(std::string_view vertex_source, std::string_view fragment_source, std::string& error_log);
  // For the engine's own programs: a failure is fatal; the log names the program's source unit and the
  // driver's text before the process ends.
  void buildOrAbort(std::string_view vertex_source, std::string_view fragment_source, std::string_view source_unit);
  // -1 when the program has no active uniform of that name.
  int uniformLocation(const char* name) const;

  void use() const;
  void setUniform(int location, int value) const;
  void setUniform(int location, float value) const;
  void setUniform(int location, unsigned int value) const;
  void setUniform(int location, const glm::vec2& value) const;
  void setUniform(int location, const glm::ivec2& value) const;
  void setUniform(int location, const glm::vec3& value) const;
  void setUniform(int location, const glm::vec4& value) const;
  void setUniform(int location, const glm::mat3& value) const;
  void setUniform(int location, const glm::mat4& value) const;
  // An array uniform from `location` on, one element per value.
  void setUniform(int location, std::span<const glm::vec3> values) const;
  void setUniform(int location, std::span<const glm::vec4> values) const;

 private:
  Id _id = 0;
};

}  // namespace qor::GL
