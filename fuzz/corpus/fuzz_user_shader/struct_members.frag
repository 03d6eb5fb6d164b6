#version 300 es
precision mediump float;
in mediump vec4 v_texCoords;
out vec4 FragColor;
struct S { vec4 a[8]; float b, c; };
uniform S many[4];
void main() { FragColor = many[int(v_texCoords.x)].a[1]; }
