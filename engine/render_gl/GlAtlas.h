#pragma once
// Places small images on a few large texture pages (shelf packing), so interface quads
// with different images share one texture and draw in one call. Pure bookkeeping: the
// GL device owns the pages' pixels. Internal to engine/render.
#include <optional>
#include <vector>

class AtlasPacker {
public:
    struct Place {
        int page, x, y;
    };

    // Every page keeps a reserve x reserve corner at (0, 0) for the device's own use
    // (a white patch for quads without an image).
    AtlasPacker(int pageSize, int maxPages, int reserve);

    // A free w x h area; a new page when the open ones are full; none when w or h is
    // not positive, is bigger than a page, or every page is full.
    std::optional<Place> Allocate(int w, int h);
    // Frees every area (pages stay, with their reserve).
    void Reset();
    int Pages() const { return static_cast<int>(pages.size()); }
    int PageSize() const { return size; }

private:
    struct Shelf {
        int y, height, x;
    };
    struct Page {
        std::vector<Shelf> shelves;
        int top = 0;  // first row no shelf uses
    };
    std::optional<Place> TryPage(int index, int w, int h);
    void OpenPage(Page& p) const;
    int size, maxPages, reserve;
    std::vector<Page> pages;
};
