#include "engine/core/TextGuard.h"

#include <nlohmann/json.hpp>

std::optional<size_t> JsonDepthExceeded(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return i;
        } else if (c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return std::nullopt;
}

void TextLineColumn(std::string_view text, size_t offset, size_t& line, size_t& column) {
    line = 1;
    column = 1;
    size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    for (; i < offset && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
}

std::string Escaped(std::string_view text, size_t max) {
    // Cut before escaping so the cost stays bounded however long the input; back off to
    // a character boundary so the cut never makes a replacement character of its own.
    bool cut = false;
    if (text.size() > max) {
        size_t end = max;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        text = text.substr(0, end);
        cut = true;
    }
    std::string s = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    s = s.substr(1, s.size() - 2);
    // The JSON escape leaves DEL as it is; it is a control character too.
    for (size_t at = s.find('\x7f'); at != std::string::npos; at = s.find('\x7f', at)) s.replace(at, 1, "\\u007f");
    return cut ? s + "..." : s;
}

std::string Quoted(std::string_view name, size_t max) { return "'" + Escaped(name, max) + "'"; }
