/*
 * Hands out rectangles on square pages by filling horizontal shelves from left to right. Allocate
 * tries the pages in order and opens another only when none has room. Single areas cannot be given
 * back; Reset empties all pages at once.
 */
#include "engine/render_gl/GlAtlas.h"

AtlasPacker::AtlasPacker(int pageSize, int maxPages_, int reserve_)
    : size(pageSize), maxPages(maxPages_), reserve(reserve_) {}

void AtlasPacker::OpenPage(Page& p) const {
    p.shelves.clear();
    p.top = 0;
    if (reserve > 0) {
        p.shelves.push_back({0, reserve, reserve});
        p.top = reserve;
    }
}

std::optional<AtlasPacker::Place> AtlasPacker::TryPage(int index, int w, int h) {
    Page& p = pages[static_cast<size_t>(index)];
    // The lowest shelf it fits on, unless that wastes most of the shelf's height.
    Shelf* best = nullptr;
    for (Shelf& s : p.shelves) {
        // For h = 10 only shelves 10 to 28 high qualify, so small images do not use up tall
        // shelves.
        if (s.height < h || size - s.x < w || s.height > 2 * h + 8) continue;
        if (!best || s.height < best->height) best = &s;
    }
    if (!best && size - p.top >= h) {
        p.shelves.push_back({p.top, h, 0});
        p.top += h;
        best = &p.shelves.back();
    }
    if (!best) return std::nullopt;
    Place at{index, best->x, best->y};
    best->x += w;
    return at;
}

std::optional<AtlasPacker::Place> AtlasPacker::Allocate(int w, int h) {
    // Anything passing this test fits on a newly opened page, below the reserved strip.
    if (w <= 0 || h <= 0 || w > size || h > size - reserve) return std::nullopt;
    for (int i = 0; i < Pages(); ++i)
        if (auto at = TryPage(i, w, h)) return at;
    if (Pages() >= maxPages) return std::nullopt;
    pages.emplace_back();
    OpenPage(pages.back());
    return TryPage(Pages() - 1, w, h);
}

void AtlasPacker::Reset() {
    for (Page& p : pages) OpenPage(p);
}
