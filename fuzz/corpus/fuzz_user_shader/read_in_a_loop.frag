#version 300 es
precision mediump float;
uniform sampler2D texture_original;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
const float t[64] = float[64](float(0.0),float(1.0),float(2.0),float(3.0),float(4.0),float(5.0),float(6.0),float(7.0),float(8.0),float(9.0),float(10.0),float(11.0),float(12.0),float(13.0),float(14.0),float(15.0),float(16.0),float(17.0),float(18.0),float(19.0),float(20.0),float(21.0),float(22.0),float(23.0),float(24.0),float(25.0),float(26.0),float(27.0),float(28.0),float(29.0),float(30.0),float(31.0),float(32.0),float(33.0),float(34.0),float(35.0),float(36.0),float(37.0),float(38.0),float(39.0),float(40.0),float(41.0),float(42.0),float(43.0),float(44.0),float(45.0),float(46.0),float(47.0),float(48.0),float(49.0),float(50.0),float(51.0),float(52.0),float(53.0),float(54.0),float(55.0),float(56.0),float(57.0),float(58.0),float(59.0),float(60.0),float(61.0),float(62.0),float(63.0));
float sum(int from) { float s = 0.0; for (int k = 0; k < 32; k++) s += t[(from + k) % 64]; return s; }
void main() {
  int i = int(v_texCoords.x * 63.0);
  vec4 p = v_colour * texture(texture_original, v_texCoords.xy);
  FragColor = sum(i) >= 0.0 ? vec4(0.0, 1.0, 0.0, p.a) : vec4(0.0, 0.0, 1.0, p.a);
}
