#include "game/economy/CurrencyFormat.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace Korvane {

const std::map<int, std::string> CurrencyFormat::units = {{0, ""}, {1, "K"}, {2, "M"}, {3, "B"}, {4, "T"}};

namespace {
// "0.##": two decimals at most, no trailing zeros, no trailing separator.
std::string TwoDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s(buf);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

// floor(x), except that a value a hair below a whole number counts as that number:
// 1150 / 1000 * 100 comes out as 114.99999999999999 in doubles, and the counter must
// not show 1.14K for it.
double FloorOfHundredths(double x) {
    double r = std::round(x);
    if (std::fabs(x - r) <= 1e-9 * std::fmax(1.0, std::fabs(x))) return r;
    return std::floor(x);
}
}  // namespace

std::string CurrencyFormat::FormatNumber(double value) {
    if (!(value >= 1)) return "0";
    if (std::isinf(value)) value = DBL_MAX;

    int e = static_cast<int>(std::log(value) / std::log(1000.0));
    // The logarithm may land just under a whole power (log(10^6) / log(1000) reads
    // 1.9999...), which would show 1000000 as "1000K".
    while (std::pow(1000.0, e + 1) <= value) ++e;
    while (e > 0 && std::pow(1000.0, e) > value) --e;
    double scale = std::pow(1000.0, e);

    std::string suffix;
    if (e < static_cast<int>(units.size())) {
        suffix = units.at(e);
    } else {
        suffix += static_cast<char>(charA + (e - 5) / 26);
        suffix += static_cast<char>(charA + (e - 5) % 26);
    }

    double number = e == 0 ? std::floor(value) : FloorOfHundredths(value / scale * 100) / 100;
    return TwoDecimals(number) + suffix;
}

}  // namespace Korvane
