// The alpha-mask step shared by the sprite and glyph fragment stages, as GLSL text: the fragment's position in
// the target's pixels goes to screen space, then into the mask's pixels, and the mask's alpha cuts the fragment.
#pragma once

namespace qor::SpriteMaskGlsl {

// Declares the mask uniforms and `void apply_alpha_mask(vec2 p)`, p being the fragment's position in the
// target's local pixel rectangle; it changes FragColor.
inline constexpr const char* kMaskStep = R"(
uniform int texture_use_alpha_mask;
uniform sampler2D texture_alpha_mask;
uniform highp vec2 mask_size;
uniform highp vec2 target_size;
uniform highp mat4 target_wvp_matrix;
uniform highp mat4 inverse_mask_wvp_matrix;
uniform float mask_alpha;

void apply_alpha_mask(highp vec2 p) {
  highp vec4 c = target_wvp_matrix * vec4(p.x, p.y, 0.0, 1.0);
  c.xy = c.xy / c.w;
  c.z = 0.0;
  c.w = 1.0;
  highp vec4 m = inverse_mask_wvp_matrix * c;
  highp vec2 mask_uv = m.xy / mask_size;
  mask_uv.y = 1.0 - mask_uv.y;
  vec4 k = texture(texture_alpha_mask, mask_uv);
  bool outside = mask_uv.x < 0.0 || mask_uv.x > 1.0 || mask_uv.y < 0.0 || mask_uv.y > 1.0;
  if (texture_use_alpha_mask == 1) {
    if (outside) {
      FragColor = vec4(1.0, 1.0, 1.0, 0.0);
      return;
    }
    FragColor.a *= k.a * mask_alpha;
  } else if (!outside) {
    FragColor.a *= (1.0 - k.a * mask_alpha);
  }
}
)";

}  // namespace qor::SpriteMaskGlsl
