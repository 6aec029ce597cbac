#pragma once
// Guards for text that comes from files and the command line: how deep a JSON document
// may nest before it is refused, and how a name from such text is shown in a message.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Deeper than any file of ours needs; far below what would exhaust the stack in the
// library's recursive dump and copy (tens of thousands, less under sanitizers).
constexpr int kMaxJsonDepth = 128;

// The byte offset of the bracket that opens level maxDepth + 1, or nothing when the
// text never nests that deep. Strings are skipped, so brackets inside them do not count.
std::optional<size_t> JsonDepthExceeded(std::string_view text, int maxDepth = kMaxJsonDepth);

// 1-based line and column (in characters, a byte-order mark takes none) of a byte offset.
void TextLineColumn(std::string_view text, size_t offset, size_t& line, size_t& column);

// A name from a file for a one-line message: in single quotes, with control characters,
// quotes and backslashes escaped as in JSON, invalid UTF-8 replaced, and cut after
// `max` characters, so it can neither break the line nor send terminal codes.
std::string Quoted(std::string_view name, size_t max = 40);
// The same without the quotes, for a value inside a longer text.
std::string Escaped(std::string_view text, size_t max = 40);
