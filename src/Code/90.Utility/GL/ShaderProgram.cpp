// GL programs: compile, link, uniforms.
#include "90.Utility/GL/ShaderProgram.h"

#include <GLES3/gl3.h>
#include <fmt/format.h>

#include <cstdlib>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "90.Utility/GL/DrawSignature.h"
#include "90.Utility/Log/Log.h"
#include "90.Utility/Platform/DebugStream.h"

namespace qor::GL {
namespace {

constexpr std::string_view kVersionLine = "#version 300 es\n";

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
  while (!log.empty() && log.back() == '\0') log.pop_back();
  return log;
}

// A compiled stage, or 0 with the driver's text appended to `error_log`.
GLuint CompileStage(GLenum stage, std::string_view source, std::string& error_log) {
  const GLuint shader = glCreateShader(stage);
  // A source that opens with its own version line (a game's own fragment stage) is compiled as it stands.
  // Without the line: empty, but still pointing into it (the driver refuses a null string even of length 0).
  const std::string_view version = source.starts_with("#version") ? kVersionLine.substr(0, 0) : kVersionLine;
  const char* parts[2] = {version.data(), source.data()};
  const GLint lengths[2] = {static_cast<GLint>(version.size()), static_cast<GLint>(source.size())};
  glShaderSource(shader, 2, parts, lengths);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return shader;
  error_log += fmt::format("{} shader failed to compile: {}\n", stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                           ShaderLog(shader));
  glDeleteShader(shader);
  return 0;
}

}  // namespace

ShaderProgram::ShaderProgram() : _id(glCreateProgram()) {}

ShaderProgram::~ShaderProgram() {
  if (_id != 0) glDeleteProgram(_id);
}

bool ShaderProgram::build(std::string_view vertex_source, std::string_view fragment_source, std::string& error_log) {
  const GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertex_source, error_log);
  const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragment_source, error_log);
  if (vertex == 0 || fragment == 0) {
    if (vertex != 0) glDeleteShader(vertex);
    if (fragment != 0) glDeleteShader(fragment);
    return false;
  }
  glAttachShader(_id, vertex);
  glAttachShader(_id, fragment);
  glLinkProgram(_id);
  glDetachShader(_id, vertex);
  glDetachShader(_id, fragment);
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(_id, GL_LINK_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  error_log += fmt::format("program failed to link: {}\n", ProgramLog(_id));
  return false;
}

void ShaderProgram::buildOrAbort(std::string_view vertex_source, std::string_view fragment_source,
                                 std::string_view source_unit) {
  std::string error_log;
  if (build(vertex_source, fragment_source, error_log)) return;
  const std::string text = fmt::format("built-in program of {} cannot be built: {}", source_unit, error_log);
  qor::Error{} << text;
  LogOrConsole(kLogError, text);
  qor::FlushLog();
  std::abort();
}

int ShaderProgram::uniformLocation(const char* name) const { return glGetUniformLocation(_id, name); }

void ShaderProgram::use() const {
  DrawSignature::AddWords(DrawSignature::kProgram, _id);
  glUseProgram(_id);
}

namespace {

template <class T>
void NoteUniform(int location, const T& value) {
  DrawSignature::AddUniform(location, &value, sizeof(value));
}

}  // namespace

void ShaderProgram::setUniform(int location, int value) const {
  use();
  NoteUniform(location, value);
  glUniform1i(location, value);
}

void ShaderProgram::setUniform(int location, float value) const {
  use();
  NoteUniform(location, value);
  glUniform1f(location, value);
}

void ShaderProgram::setUniform(int location, unsigned int value) const {
  use();
  NoteUniform(location, value);
  glUniform1ui(location, value);
}

void ShaderProgram::setUniform(int location, const glm::vec3& value) const {
  use();
  NoteUniform(location, value);
  glUniform3fv(location, 1, glm::value_ptr(value));
}

void ShaderProgram::setUniform(int location, std::span<const glm::vec3> values) const {
  use();
  DrawSignature::AddUniform(location, values.data(), values.size_bytes());
  glUniform3fv(location, static_cast<GLsizei>(values.size()), glm::value_ptr(values[0]));
}

void ShaderProgram::setUniform(int location, std::span<const glm::vec4> values) const {
  use();
  DrawSignature::AddUniform(location, values.data(), values.size_bytes());
  glUniform4fv(location, static_cast<GLsizei>(values.size()), glm::value_ptr(values[0]));
}

void ShaderProgram::setUniform(int location, const glm::vec2& value) const {
  use();
  NoteUniform(location, value);
  glUniform2fv(location, 1, glm::value_ptr(value));
}

void ShaderProgram::setUniform(int location, const glm::ivec2& value) const {
  use();
  NoteUniform(location, value);
  glUniform2iv(location, 1, glm::value_ptr(value));
}

void ShaderProgram::setUniform(int location, const glm::vec4& value) const {
  use();
  NoteUniform(location, value);
  glUniform4fv(location, 1, glm::value_ptr(value));
}

void ShaderProgram::setUniform(int location, const glm::mat3& value) const {
  use();
  NoteUniform(location, value);
  glUniformMatrix3fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

void ShaderProgram::setUniform(int location, const glm::mat4& value) const {
  use();
  NoteUniform(location, value);
  glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(value));
}

}  // namespace qor::GL
