#version 300 es
// The picture in blocks: as the effect's time passes, the blocks grow from a pixel of the picture to a tenth of its
// height (var0 = 0), or shrink back (var0 = 1). Used by Scripts/pixellate.txt.
precision mediump float;
uniform sampler2D texture_original;
uniform float time_passed_fraction;
uniform float var0;
in mediump vec4 v_texCoords;
in lowp vec4 v_colour;
out vec4 FragColor;
void main() {
  float grown = var0 < 0.5 ? time_passed_fraction : 1.0 - time_passed_fraction;
  // From 180 blocks down the picture (the backgrounds' own pixels) to 18, halving evenly over the time.
  float rows = 180.0 * exp2(-3.3 * grown);
  vec2 blocks = vec2(rows * 16.0 / 9.0, rows);
  vec2 at = (floor(v_texCoords.xy * blocks) + 0.5) / blocks;
  FragColor = v_colour * texture(texture_original, at);
}
