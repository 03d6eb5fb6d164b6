// A game's own fragment shader as the checks write one: the inputs the engine gives a user shader (the picture, the
// time passed, var0) and a main that colours the picture's texel as the check says.
#pragma once

#include <string>
#include <string_view>

namespace corvane_check {

// `colour` is a GLSL vec4 expression of `p` (the picture's texel times the vertex colour), `time_passed_fraction`
// and `var0`.
inline std::string UserFragmentShader(std::string_view colour) {
  return std::string(R"(#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float time_passed_fraction;
uniform float var0;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 p = v_colour * texture(texture_original, v_texCoords.xy);
  FragColor = )") +
         std::string(colour) + ";\n}\n";
}

}  // namespace corvane_check
