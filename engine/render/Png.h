#pragma once
// PNG files for screenshots (libpng). Writing goes to a temporary file that is renamed
// over the target, so a crash never leaves a half-written screenshot behind.
#include "engine/render/Image.h"

#include <string>

// Writes straight-alpha RGBA rows (top to bottom); false with a reason on failure.
[[nodiscard]] bool SavePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error = nullptr);
[[nodiscard]] bool SavePng(const std::string& path, const Image& image, std::string* error = nullptr);
// Reads any PNG as RGBA8; false with a reason (and an empty image) on failure.
[[nodiscard]] bool LoadPng(const std::string& path, Image& out, std::string* error = nullptr);
