/*
 * Parses a JSON text and hands out checked values from it, holding the first fault as a one-line
 * message. The constructor sets the document or the error; the typed readers then fetch a value
 * through Member, check its type and range, and report through Fail. Member returns null once an
 * error is recorded, which is what sends later reads to their fallback, so a caller can read
 * straight through and test ok() at the end. Passing no fallback makes a field required.
 */
#include "game/core/ContentReader.h"

#include <cmath>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/core/TextGuard.h"

namespace {
const char* TypeName(const nlohmann::json& v) {
    // Has to come before is_number, which is true for whole numbers as well.
    if (v.is_number_integer()) return "a whole number";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a text";
    if (v.is_array()) return "a list";
    if (v.is_object()) return "an object";
    if (v.is_boolean()) return "true or false";
    return "null";
}

// The library's messages start with "[json.exception.<kind>.<id>] ".
std::string Plain(const char* what) {
    std::string msg = what;
    // For example "[json.exception.out_of_range.406] number overflow" becomes "number overflow". A
    // message without the prefix is returned as it is.
    if (msg.rfind("[json.exception.", 0) == 0)
        if (auto close = msg.find("] "); close != std::string::npos) msg = msg.substr(close + 2);
    return msg;
}
}  // namespace

ContentReader::ContentReader(const std::string& text, std::string file) : file_(std::move(file)) {
    // The library copies and prints documents recursively: refuse deep nesting first.
    if (auto deep = JsonDepthExceeded(text)) {
        size_t line = 0, col = 0;
        TextLineColumn(text, *deep, line, col);
        error_ = file_ + ":" + std::to_string(line) + ":" + std::to_string(col) + ": nested deeper than " +
                 std::to_string(kMaxJsonDepth) + " levels";
        // Nothing has been parsed, so root_ stays a JSON null; the recorded error makes the reads
        // that follow return their fallbacks.
        return;
    }
    try {
        root_ = json::parse(text);
    } catch (const json::parse_error& e) {
        // The library's message reads "... parse error at line L, column C: fault".
        std::string msg = e.what();
        int line = 0, col = 0;
        auto at = msg.find(" at line ");
        if (at == std::string::npos || std::sscanf(msg.c_str() + at, " at line %d, column %d", &line, &col) != 2) {
            line = 1;
            col = static_cast<int>(e.byte);
        }
        std::string fault = msg;
        if (auto c = msg.find(": ", at == std::string::npos ? 0 : at); c != std::string::npos) fault = msg.substr(c + 2);
        if (fault.rfind("syntax error while parsing ", 0) == 0) {
            if (auto dash = fault.find(" - "); dash != std::string::npos) fault = fault.substr(dash + 3);
        }
        error_ = file_ + ":" + std::to_string(line) + ":" + std::to_string(col) + ": " + fault;
    } catch (const json::exception& e) {
        // Out-of-range numbers and the like carry no position of their own.
        error_ = file_ + ": " + Plain(e.what());
    }
}

std::string ContentReader::Join(const std::string& place, const std::string& key) {
    // Keys come from the file: escaped, so the one-line message stays one line.
    const std::string shown = Escaped(key, 60);
    return place.empty() ? shown : place + "." + shown;
}

const nlohmann::json& ContentReader::Section(const nlohmann::json& parent, const std::string& place, const char* key,
                                            std::span<const char* const> known) {
    // Static because a reference to it is returned: it must outlive the call. Reads of required
    // fields from it add no message, since the fault is already recorded.
    static const nlohmann::json empty = nlohmann::json::object();
    const json* s = Member(parent, place, key, true);
    if (!s || !ExpectObject(*s, Join(place, key), known)) return empty;
    return *s;
}

std::string ContentReader::Index(const std::string& place, size_t i) { return place + "[" + std::to_string(i) + "]"; }

void ContentReader::Fail(const std::string& place, const std::string& fault) {
    if (!error_.empty()) return;
    error_ = file_ + ": " + (place.empty() ? std::string("top level") : place) + ": " + fault;
}

// Checks the names at this level only; nested objects need a call of their own. A known field that
// is absent is not reported here but by the read that requires it.
bool ContentReader::ExpectObject(const json& v, const std::string& place, std::span<const char* const> known) {
    if (!ok()) return false;
    if (!v.is_object()) {
        Fail(place, std::string("must be an object, not ") + TypeName(v));
        return false;
    }
    for (auto it = v.begin(); it != v.end(); ++it) {
        bool found = false;
        for (const char* k : known) found = found || it.key() == k;
        if (!found) {
            Fail(Join(place, it.key()), "unknown field");
            return false;
        }
    }
    return true;
}

// A parent that is not an object gives null without a fault, so its type has to be checked first,
// with ExpectObject or Section. A member whose value is JSON null counts as present, and the typed
// readers then refuse it as the wrong type.
const nlohmann::json* ContentReader::Member(const json& obj, const std::string& place, const char* key, bool required) {
    if (!ok() || !obj.is_object()) return nullptr;
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) Fail(Join(place, key), "missing");
        return nullptr;
    }
    // Points into the document itself, so it is valid only while that value stays in place.
    return &*it;
}

int ContentReader::Int(const json& obj, const std::string& place, const char* key, std::optional<int> fallback,
                       long long min, long long max) {
    const json* v = Member(obj, place, key, !fallback.has_value());
    int out = fallback.value_or(0);
    if (!v) return out;
    std::string where = Join(place, key);
    // The test is on how the number was written: 3 passes, 3.0 is refused.
    if (!v->is_number_integer()) {
        Fail(where, std::string("must be a whole number, not ") + TypeName(*v));
        return out;
    }
    // A value above the signed 64-bit maximum would turn negative in the cast. Capping it first
    // makes 18446744073709551615 fail as too large instead of passing for -1.
    long long n = v->is_number_unsigned() ? static_cast<long long>(std::min<unsigned long long>(
                                                v->get<unsigned long long>(), 9223372036854775807ULL))
                                          : v->get<long long>();
    if (n < min || n > max) {
        // With min 1 and the default max, 0 reports "must be 1 or more (it is 0)"; with max 10 it
        // reports "must be between 1 and 10 (it is 0)". A value that is too large gets both
        // limits.
        std::string range = n < min && max >= 2147483647LL
                                ? std::to_string(min) + " or more"
                                : "between " + std::to_string(min) + " and " + std::to_string(max);
        Fail(where, "must be " + range + " (it is " + std::to_string(n) + ")");
        return out;
    }
    // Keeps the value only while min and max lie within the range of int, as the defaults do.
    return static_cast<int>(n);
}

float ContentReader::Float(const json& obj, const std::string& place, const char* key, std::optional<float> fallback,
                           double min, double max) {
    const json* v = Member(obj, place, key, !fallback.has_value());
    float out = fallback.value_or(0.0f);
    if (!v) return out;
    std::string where = Join(place, key);
    // Whole numbers are accepted too, so 2 reads as 2.0.
    if (!v->is_number()) {
        Fail(where, std::string("must be a number, not ") + TypeName(*v));
        return out;
    }
    double d = v->get<double>();
    // The range is tested on the double, before narrowing. The default limits of 1e30 are well
    // inside what a float can hold, so the cast cannot give infinity.
    if (!std::isfinite(d) || d < min || d > max) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "must be between %g and %g (it is %g)", min, max, d);
        Fail(where, buf);
        return out;
    }
    return static_cast<float>(d);
}

bool ContentReader::Bool(const json& obj, const std::string& place, const char* key, std::optional<bool> fallback) {
    const json* v = Member(obj, place, key, !fallback.has_value());
    bool out = fallback.value_or(false);
    if (!v) return out;
    if (!v->is_boolean()) {
        Fail(Join(place, key), std::string("must be true or false, not ") + TypeName(*v));
        return out;
    }
    return v->get<bool>();
}

std::string ContentReader::String(const json& obj, const std::string& place, const char* key,
                                  std::optional<std::string> fallback, bool allowEmpty) {
    const json* v = Member(obj, place, key, !fallback.has_value());
    std::string out = fallback.value_or("");
    if (!v) return out;
    if (!v->is_string()) {
        Fail(Join(place, key), std::string("must be a text, not ") + TypeName(*v));
        return out;
    }
    std::string s = v->get<std::string>();
    // Applies to a text from the file only: an empty fallback is returned even when allowEmpty is
    // false.
    if (!allowEmpty && s.empty()) {
        Fail(Join(place, key), "must not be empty");
        return out;
    }
    return s;
}

Color ContentReader::Colour(const json& obj, const std::string& place, const char* key, std::optional<Color> fallback) {
    const json* v = Member(obj, place, key, !fallback.has_value());
    Color out = fallback.value_or(Color::White());
    if (!v) return out;
    std::string where = Join(place, key);
    if (!v->is_string()) {
        Fail(where, std::string("must be a colour text \"#RRGGBB\" or \"#RRGGBBAA\", not ") + TypeName(*v));
        return out;
    }
    std::string s = v->get<std::string>();
    // The lengths include the '#': "#FF8000" has 7 characters and passes, the short form "#F80"
    // has 4 and is refused.
    bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#';
    // The cast is needed because isxdigit is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (size_t i = 1; hex && i < s.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(s[i])) != 0;
    if (!hex) {
        Fail(where, "must be a colour \"#RRGGBB\" or \"#RRGGBBAA\" (it is \"" + Escaped(s) + "\")");
        return out;
    }
    return Color::FromHex(s.c_str());
}

namespace {
// A list of N finite numbers within +-1e6 at obj[key]; the fallback (or zero) on a fault.
template <int N, class V>
V ReadVector(ContentReader& r, const ContentReader::json& obj, const std::string& place, const char* key, std::optional<V> fallback,
             const char* shape) {
    const ContentReader::json* v = r.Member(obj, place, key, !fallback.has_value());
    V out = fallback.value_or(V(0));
    if (!v) return out;
    std::string where = ContentReader::Join(place, key);
    if (!v->is_array() || v->size() != N) {
        r.Fail(where, std::string("must be a list of ") + std::to_string(N) + " numbers " + shape);
        return out;
    }
    for (size_t i = 0; i < N; ++i) {
        const ContentReader::json& c = (*v)[i];
        // is_number has to be tested first: get<double>() throws on a text, and nothing here
        // catches it.
        if (!c.is_number() || !std::isfinite(c.get<double>()) || std::fabs(c.get<double>()) > 1e6) {
            // Elements count from 0, so a bad y in "offset" is reported at "offset[1]".
            r.Fail(ContentReader::Index(where, i), "must be a number between -1000000 and 1000000");
            return out;
        }
        out[static_cast<int>(i)] = c.get<float>();
    }
    return out;
}
}  // namespace

Vector3 ContentReader::Vec3(const json& obj, const std::string& place, const char* key, std::optional<Vector3> fallback) {
    // Only the length is spelled out; the vector type is deduced from the fallback.
    return ReadVector<3>(*this, obj, place, key, fallback, "[x, y, z]");
}

Vector2 ContentReader::Vec2(const json& obj, const std::string& place, const char* key, std::optional<Vector2> fallback) {
    return ReadVector<2>(*this, obj, place, key, fallback, "[x, y]");
}
