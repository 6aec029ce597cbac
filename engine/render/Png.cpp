/*
 * Saves and loads 8-bit RGBA images through libpng's simplified png_image API. Both directions
 * start from a zeroed png_image, report failure as false plus an optional reason, and call
 * png_image_free after a libpng error. The Image overload of SavePng checks the image and hands
 * its pixels to the raw-pointer one, while LoadPng decodes into a local image and passes it to the
 * caller only once the whole read has succeeded.
 */
#include "engine/render/Png.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

bool SavePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (width <= 0 || height <= 0 || !rgba) return fail("SavePng: empty image");
    if (path.empty()) return fail("SavePng: empty path");
    const std::string temp = path + ".tmp";
    png_image img;
    std::memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(width);
    img.height = static_cast<png_uint_32>(height);
    img.format = PNG_FORMAT_RGBA;
    // The first 0 asks for no 16-to-8-bit conversion, the second lets libpng derive the stride
    // from the width, so rows must be tightly packed.
    if (!png_image_write_to_file(&img, temp.c_str(), 0, rgba, 0, nullptr)) {
        std::string why = std::string("SavePng: cannot write ") + temp + ": " + img.message;
        png_image_free(&img);
        std::remove(temp.c_str());
        return fail(why);
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return fail("SavePng: cannot move the file into place at " + path);
    }
    return true;
}

bool SavePng(const std::string& path, const Image& image, std::string* error) {
    if (!image.Valid()) {
        if (error) *error = "SavePng: invalid image";
        return false;
    }
    return SavePng(path, image.width, image.height, image.rgba.data(), error);
}

bool LoadPng(const std::string& path, Image& out, std::string* error) {
    out = Image();
    png_image img;
    std::memset(&img, 0, sizeof(img));
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str())) {
        if (error) *error = "LoadPng: " + path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    // A damaged header can claim any size; refuse what no texture could hold.
    if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384) {
        if (error) *error = "LoadPng: " + path + ": unsupported size " + std::to_string(img.width) + "x" + std::to_string(img.height);
        png_image_free(&img);
        return false;
    }
    // Set between the two read calls: libpng converts whatever the file holds to this layout, four
    // bytes per pixel.
    img.format = PNG_FORMAT_RGBA;
    Image result(static_cast<int>(img.width), static_cast<int>(img.height));
    if (!png_image_finish_read(&img, nullptr, result.rgba.data(), 0, nullptr)) {
        if (error) *error = "LoadPng: " + path + ": " + img.message;
        png_image_free(&img);
        return false;
    }
    out = std::move(result);
    return true;
}
