#pragma once
// Small value types shared by the render module: resource handles and rectangles.
#include <cstdint>

// Handles pack a slot and a generation; a handle whose resource was destroyed no longer
// matches its slot and is refused. id 0 is the null handle.
struct MeshHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const MeshHandle&) const = default;
};

struct TextureHandle {
    uint32_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const TextureHandle&) const = default;
};

// Screen rectangle in pixels, origin at the top-left, y down.
struct UiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    bool operator==(const UiRect&) const = default;
};

// Texture coordinates of a sub-image; (u0, v0) is its top-left, v = 0 is the image's
// first (top) row.
struct UvRect {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    bool operator==(const UvRect&) const = default;
};
