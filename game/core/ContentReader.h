#pragma once
// Typed reading of a content file with one-line errors that name the file, the place
// in it and the fault: "FILE:LINE:COL: fault" for syntax, "FILE: place: fault" for
// content. Only the first error is kept; after it every read returns its fallback.
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "engine/core/Math.h"

class ContentReader {
public:
    using json = nlohmann::json;

    // Parses text; a syntax error becomes the reader's error.
    ContentReader(const std::string& text, std::string file);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const json& root() const { return root_; }
    const std::string& file() const { return file_; }

    // "level" + "barrelCount" -> "level.barrelCount"; "" + "level" -> "level".
    static std::string Join(const std::string& place, const std::string& key);
    static std::string Index(const std::string& place, size_t i);

    void Fail(const std::string& place, const std::string& fault);

    // The value must be an object; fields not in `known` are reported (typos).
    bool ExpectObject(const json& v, const std::string& place, std::span<const char* const> known);
    bool ExpectObject(const json& v, const std::string& place, std::initializer_list<const char*> known) {
        return ExpectObject(v, place, std::span<const char* const>(known.begin(), known.size()));
    }
    // The member at key, or null when absent (then an error when required).
    const json* Member(const json& obj, const std::string& place, const char* key, bool required);
    // A required object member with only the `known` fields; an empty object (and the
    // fault reported) when it is missing or not such an object, so reading goes on.
    const json& Section(const json& parent, const std::string& place, const char* key,
                        std::span<const char* const> known);
    const json& Section(const json& parent, const std::string& place, const char* key,
                        std::initializer_list<const char*> known) {
        return Section(parent, place, key, std::span<const char* const>(known.begin(), known.size()));
    }
    const json& Section(const char* key, std::initializer_list<const char*> known) {
        return Section(root_, "", key, known);
    }

    int Int(const json& obj, const std::string& place, const char* key, std::optional<int> fallback,
            long long min = -2147483648LL, long long max = 2147483647LL);
    float Float(const json& obj, const std::string& place, const char* key, std::optional<float> fallback,
                double min = -1e30, double max = 1e30);
    bool Bool(const json& obj, const std::string& place, const char* key, std::optional<bool> fallback);
    std::string String(const json& obj, const std::string& place, const char* key,
                       std::optional<std::string> fallback, bool allowEmpty = true);
    Color Colour(const json& obj, const std::string& place, const char* key, std::optional<Color> fallback);
    Vector3 Vec3(const json& obj, const std::string& place, const char* key, std::optional<Vector3> fallback);
    Vector2 Vec2(const json& obj, const std::string& place, const char* key, std::optional<Vector2> fallback);

private:
    std::string file_;
    std::string error_;
    json root_;
};
