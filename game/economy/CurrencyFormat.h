#pragma once
#include <map>
#include <string>

namespace Korvane {

// The short text of the coin counter: 1234 -> "1.23K", 10^15 -> "1aa".
class CurrencyFormat {
public:
    CurrencyFormat() = delete;

    static constexpr int charA = 'a';
    static const std::map<int, std::string> units;  // 0 "", 1 "K", 2 "M", 3 "B", 4 "T"

    // Below 1 (and NaN) is "0"; otherwise at most two decimals, truncated, plus the suffix
    // of the power of 1000.
    static std::string FormatNumber(double value);
};

}  // namespace Korvane
