#pragma once
// An RGBA8 image in memory, rows top to bottom, straight (not premultiplied) alpha.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes

    Image() = default;
    Image(int w, int h) : width(w > 0 ? w : 0), height(h > 0 ? h : 0),
        rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Valid() const {
        return !Empty() && rgba.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    }
    // Pointer to the 4 bytes of pixel (x, y); no bounds check.
    uint8_t* At(int x, int y) { return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4]; }
};
