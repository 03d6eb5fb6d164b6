#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in mediump vec4 v_texCoords;
out vec4 FragColor;
const int TAPS = 9;
const vec2 offsets[TAPS] = vec2[TAPS](vec2(-1,-1),vec2(0,-1),vec2(1,-1),vec2(-1,0),vec2(0,0),vec2(1,0),vec2(-1,1),vec2(0,1),vec2(1,1));
const float weights[9] = float[9](1.,2.,1.,2.,4.,2.,1.,2.,1.);
struct Tap { vec2 at; float w; };
void main() {
  vec4 c = vec4(0.0);
  for (int i = 0; i < TAPS; i++) c += texture(texture_original, v_texCoords.xy + offsets[i] * 0.002) * weights[i] / 16.0;
  FragColor = c;
}
