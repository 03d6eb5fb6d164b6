#version 300 es
precision mediump float;
uniform sampler2D s;
in vec2 uv;
out vec4 FragColor;
#define TAP(p) texture(s, p)
void main() {
  vec4 c = TAP(
#define M0 0
#define M1 1
#define M2 2
#define M3 3
#define M4 4
#define M5 5
#define M6 6
#define M7 7
#define M8 8
#define M9 9
#define M10 10
#define M11 11
#define M12 12
#define M13 13
#define M14 14
#define M15 15
#define M16 16
#define M17 17
#define M18 18
#define M19 19
#define M20 20
#define M21 21
#define M22 22
#define M23 23
#define M24 24
#define M25 25
#define M26 26
#define M27 27
#define M28 28
#define M29 29
#define M30 30
#define M31 31
#define M32 32
#define M33 33
#define M34 34
#define M35 35
#define M36 36
#define M37 37
#define M38 38
#define M39 39
uv);
  FragColor = c + vec4(M39);
}
