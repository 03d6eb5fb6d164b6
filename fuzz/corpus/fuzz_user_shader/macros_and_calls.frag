#version 300 es
precision mediump float;
uniform sampler2D texture_original;
uniform float time_passed_fraction;
in mediump vec4 v_texCoords;
out vec4 FragColor;
#define TAPS 4
#define TAP(o) texture(texture_original, v_texCoords.xy + (o))
#if defined(GL_ES) && __VERSION__ >= 300
#define GAIN 0.25
#else
#define GAIN 1.0
#endif
const int N = TAPS * 2;
uniform float weights[N];
mat2 turn(float a) { return mat2(cos(a), sin(a), -sin(a), cos(a)); }
vec4 ring(vec2 r) {
  vec4 s = vec4(0.0);
  for (int i = 0; i < TAPS; i++) s += TAP(turn(float(i)) * r) * weights[i * 2 + 1];
  return s;
}
void main() {
  int k = int(v_texCoords.x * 7.0);
  float w[] = float[](0.5, 0.25, 0.125);
  if (k > 3) { FragColor = ring(vec2(0.01)) * GAIN; } else if (k > 1) FragColor = vec4(weights[k] * w[k % 3]);
  else { switch (k) { case 0: FragColor = vec4(1.0); break; default: FragColor = vec4(time_passed_fraction); } }
}
