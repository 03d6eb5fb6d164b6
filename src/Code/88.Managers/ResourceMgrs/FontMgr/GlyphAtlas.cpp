// GlyphAtlas: shelf packing of glyph images into pages and the pages' uploads (the whole page once, then the
// rows that changed).
#include "88.Managers/ResourceMgrs/FontMgr/GlyphAtlas.h"

#include <algorithm>
#include <cstring>

#include "90.Utility/GL/Image.h"
#include "90.Utility/GL/Texture2D.h"

namespace qor {
namespace {

// The clear gap kept right of and below every image, so that filtering at a quad's edge reads only clear texels.
constexpr int kGap = 1;

// A page has one level, so the mipmapped filters a picture is given sample exactly as these; the rasteriser then
// needs no level of detail per pixel.
void ApplyFilter(GL::Texture2D& texture, bool smooth) {
  if (smooth)
    texture.setFilters(GL::Filter::linear, GL::Filter::linear);
  else
    texture.setFilters(GL::Filter::nearest, GL::Filter::nearest);
}

// Alignment 1 means no padding between rows, so the pixel at (x, y) is byte y * w + x; Add relies
// on this when it copies. The zero fill is what makes the gaps between images clear.
std::unique_ptr<GL::Image> ClearImage(int w, int h) {
  auto image = std::make_unique<GL::Image>();
  image->format = GL::PixelFormat::R8;
  image->size = {w, h};
  image->alignment = 1;
  image->bytes.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  return image;
}

}  // namespace

GlyphAtlas::GlyphAtlas() = default;
GlyphAtlas::~GlyphAtlas() = default;

// Pages are only appended, so an index once handed out stays good. The -1 of an unplaced image
// counts as out of range and gives {0, 0}.
glm::ivec2 GlyphAtlas::PageSize(int page) const {
  if (page < 0 || page >= PageCount()) return {0, 0};
  return _pages[static_cast<size_t>(page)].size;
}

const GL::Image* GlyphAtlas::PagePixels(int page) const {
  if (page < 0 || page >= PageCount()) return nullptr;
  return _pages[static_cast<size_t>(page)].pixels.get();
}

// Works out where Reserve would put the spot without moving the shelf. With shelf_x 1010,
// shelf_top 100 and shelf_height 30, a spot 21 wide would end at 1031, past 1024, so its height is
// tested from row 130.
bool GlyphAtlas::OpenPageHasRoom(int w, int h) const {
  if (_open_page < 0) return false;
  const Page& page = _pages[static_cast<size_t>(_open_page)];
  const int top = page.shelf_x + w > page.size.x ? page.shelf_top + page.shelf_height : page.shelf_top;
  return top + h <= page.size.y;
}

// The factor 2 counts the pixels in memory and the texture made later: a 300 x 40 image costs
// 24000 bytes, a new shared page 2097152.
uint64_t GlyphAtlas::BytesToAdd(int w, int h) const {
  if (w <= 0 || h <= 0) return 0;
  if (w > kPageSide / 4 || h > kPageSide / 4) return 2 * uint64_t(w) * uint64_t(h);
  if (OpenPageHasRoom(w + kGap, h + kGap)) return 0;
  return 2 * uint64_t{kPageSide} * uint64_t{kPageSide};
}

int GlyphAtlas::Reserve(int w, int h, glm::ivec2& at) {
  // Too large to share a page: one of its own.
  if (w > kPageSide / 4 || h > kPageSide / 4) {
    // _open_page is left alone here, so smaller images go on filling the shared page they were
    // filling before.
    Page& page = _pages.emplace_back();
    page.size = {w, h};
    page.pixels = ClearImage(w, h);
    _charge.Set(_charge.Held() + page.pixels->bytes.size());
    page.dirty_bottom = h;
    at = {0, 0};
    return PageCount() - 1;
  }
  if (_open_page >= 0) {
    Page& page = _pages[static_cast<size_t>(_open_page)];
    // Closing a shelf is final: the columns left at its right end are not used again, and the next
    // shelf starts below its tallest image.
    if (page.shelf_x + w > page.size.x) {
      page.shelf_top += page.shelf_height;
      page.shelf_height = 0;
      page.shelf_x = 0;
    }
    if (page.shelf_top + h <= page.size.y) {
      at = {page.shelf_x, page.shelf_top};
      page.shelf_x += w;
      page.shelf_height = std::max(page.shelf_height, h);
      return _open_page;
    }
  }
  // The page that was open until now gets no more images, whatever room it has left.
  Page& page = _pages.emplace_back();
  page.size = {kPageSide, kPageSide};
  page.pixels = ClearImage(kPageSide, kPageSide);
  _charge.Set(_charge.Held() + page.pixels->bytes.size());
  page.shelf_x = w;
  page.shelf_height = h;
  _open_page = PageCount() - 1;
  at = {0, 0};
  return _open_page;
}

GlyphAtlas::Placement GlyphAtlas::Add(const GL::Image& image) {
  Placement placement;
  const int w = image.size.x;
  const int h = image.size.y;
  // Checked before Reserve, so a rejected image opens no page, and a buffer shorter than its size
  // promises is never read past its end.
  if (image.format != GL::PixelFormat::R8 || w <= 0 || h <= 0 || image.bytes.size() < image.ExpectedByteCount())
    return placement;
  glm::ivec2 at{0, 0};
  const bool own_page = w > kPageSide / 4 || h > kPageSide / 4;
  placement.page = own_page ? Reserve(w, h, at) : Reserve(w + kGap, h + kGap, at);
  Page& page = _pages[static_cast<size_t>(placement.page)];
  const size_t stride = image.RowStride();
  // Copied row by row because the source stride and the page width differ.
  for (int row = 0; row < h; ++row)
    std::memcpy(page.pixels->bytes.data() + static_cast<size_t>(at.y + row) * static_cast<size_t>(page.size.x) +
                    static_cast<size_t>(at.x),
                image.bytes.data() + static_cast<size_t>(row) * stride, static_cast<size_t>(w));
  // Equal bounds mean nothing is waiting. Merging with the reset value 0 would stretch the range
  // up to row 0 and upload rows that did not change.
  if (page.dirty_top == page.dirty_bottom) {
    page.dirty_top = at.y;
    page.dirty_bottom = at.y + h;
  } else {
    page.dirty_top = std::min(page.dirty_top, at.y);
    page.dirty_bottom = std::max(page.dirty_bottom, at.y + h);
  }
  // The gap stays outside the coordinates: a 20 x 30 image at (41, 0) on a shared page gets
  // 41/1024, 0, 61/1024, 30/1024.
  const auto side_x = static_cast<float>(page.size.x);
  const auto side_y = static_cast<float>(page.size.y);
  placement.coords = {static_cast<float>(at.x) / side_x, static_cast<float>(at.y) / side_y,
                      static_cast<float>(at.x + w) / side_x, static_cast<float>(at.y + h) / side_y};
  return placement;
}

void GlyphAtlas::Upload(Page& page) {
  // The GPU copy is charged only now, on top of the pixels Reserve charged. New storage holds none
  // of the pixels yet, so the whole page is marked dirty.
  if (!page.texture) {
    page.texture = std::make_shared<GL::Texture2D>();
    page.texture->setWrappingClampToEdge().setStorage(1, GL::PixelFormat::R8, page.size);
    _charge.Set(_charge.Held() + page.pixels->bytes.size());
    ApplyFilter(*page.texture, page.smooth);
    page.dirty_top = 0;
    page.dirty_bottom = page.size.y;
  }
  if (page.dirty_top >= page.dirty_bottom) return;
  page.texture->setImageRows(*page.pixels, page.dirty_top, page.dirty_bottom - page.dirty_top);
  page.dirty_top = page.dirty_bottom = 0;
}

const std::shared_ptr<GL::Texture2D>& GlyphAtlas::PageTexture(int page_index, bool smooth) {
  static const std::shared_ptr<GL::Texture2D> kNone;
  if (page_index < 0 || page_index >= PageCount()) return kNone;
  Page& page = _pages[static_cast<size_t>(page_index)];
  // An existing texture is refiltered only when the setting changes. A new one takes its filter
  // from page.smooth inside Upload, so that field must be set before the call.
  if (page.texture && page.smooth != smooth) ApplyFilter(*page.texture, smooth);
  page.smooth = smooth;
  Upload(page);
  return page.texture;
}

}  // namespace qor
