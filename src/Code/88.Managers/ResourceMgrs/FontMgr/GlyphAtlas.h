// GlyphAtlas: the glyph images of one font packed side by side into shared single-channel (R8) pages, so that a
// whole page of text draws from one texture. Images are copied in as the font rasterises them (any thread that
// rasterises); the pages' GL textures are made and brought up to date at draw time (main thread). Owned by Font.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <vector>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"

namespace qor {

namespace GL {
struct Image;
class Texture2D;
}  // namespace GL

class GlyphAtlas {
 public:
  // Where an image went: its page and its texture coordinates there (left, top, right, bottom; v = 0 at the top
  // row, as the glyph quad maps it). Page -1: the image was not placed.
  struct Placement {
    int page = -1;
    glm::vec4 coords{0.0f};
  };

  // The side of a shared page; images larger than a quarter of it get a page of their own, sized to them.
  static constexpr int kPageSide = 1024;

  GlyphAtlas();
  ~GlyphAtlas();
  GlyphAtlas(const GlyphAtlas&) = delete;
  GlyphAtlas& operator=(const GlyphAtlas&) = delete;

  // Copies a top-row-first R8 image in, with a clear pixel around it; nothing placed for an empty image or
  // another format.
  Placement Add(const GL::Image& image);
  // The bytes Add would take for a w x h image beyond what the pages hold now: a new page's pixels and its GPU
  // copy, or 0 when the image goes onto the page being filled.
  uint64_t BytesToAdd(int w, int h) const;
  // The page's texture with every image added so far, filtered smoothly or not; null for a page that does not
  // exist. Main thread with a current GL context.
  const std::shared_ptr<GL::Texture2D>& PageTexture(int page, bool smooth);
  int PageCount() const { return static_cast<int>(_pages.size()); }
  glm::ivec2 PageSize(int page) const;
  // The page's pixels as added so far (R8, top row first, rows of its width); null for a page that does not exist.
  const GL::Image* PagePixels(int page) const;

 private:
  struct Page {
    glm::ivec2 size{0, 0};
    // R8, alignment 1, top row first; all clear where no image went.
    std::unique_ptr<GL::Image> pixels;
    // The shelf being filled: its top, its height so far and the next free column.
    int shelf_top = 0;
    int shelf_height = 0;
    int shelf_x = 0;
    // Rows [dirty_top, dirty_bottom) changed since the last upload.
    int dirty_top = 0;
    int dirty_bottom = 0;
    std::shared_ptr<GL::Texture2D> texture;
    bool smooth = false;
  };

  // A free spot of w x h (padding included) on a shared page, a new page when none has room; returns the page.
  int Reserve(int w, int h, glm::ivec2& at);
  // Whether a w x h spot (padding included) is left on the shared page being filled.
  bool OpenPageHasRoom(int w, int h) const;
  void Upload(Page& page);

  std::vector<Page> _pages;
  // The shared page being filled; -1 before the first.
  int _open_page = -1;
  // The pages' pixels in memory and their GPU copies, counted against the media total.
  DecodeBudget::Charge _charge{DecodeBudget::Kind::media_total};
};

}  // namespace qor
