#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float time_passed_fraction;
uniform float var0;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  vec4 p = v_colour * texture(texture_original, v_texCoords.xy);
  FragColor = vec4(p.rgb * mix(1.0, var0, time_passed_fraction), p.a);
}
