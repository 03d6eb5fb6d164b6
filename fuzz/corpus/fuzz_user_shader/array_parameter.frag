#version 300 es
precision mediump float;
in mediump vec4 v_texCoords;
out vec4 FragColor;
const int N = 3000;
float pick(float t[N / 2 * 2], int i) { return t[i]; }
void main() { float t[N / 2 * 2]; FragColor = vec4(pick(t, int(v_texCoords.x * 10.0))); }
