/*
 * Loads the balance in Awake and sends later coins through Credit, which adds, stores and then
 * tells the observers. The observer list is shared by all instances, so observers can register
 * before a manager exists.
 */
#include "economy/CurrencyManager.h"

#include <charconv>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "game/ObserverList.h"
#include "services/Log.h"
#include "services/Prefs.h"

namespace {
ObserverList<int64_t, int64_t, int64_t>& O() {
    static ObserverList<int64_t, int64_t, int64_t> o;
    return o;
}

int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t r;
    // A sum overflows only when both terms have the same sign, so b alone tells the direction.
    if (__builtin_add_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}
}  // namespace

void CurrencyManager::Awake() {
    std::string text = Prefs::GetString(KEY_COINS_OWNED, "0");
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first bad character: "12x" would yield 12, so the end must be checked
    // too.
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) {
        Log::Warn("stored coin balance \"" + text + "\" is not a whole number of 0 or more; using 0");
        value = 0;
    }
    currencyOwned = value;
}

void CurrencyManager::SpawnCoins2D(Vector3, int64_t value) {
    // Counts the value before the multiplier: 5 coins at multiplier 2 add 5 here and 10 to the
    // balance. It comes before Credit so that observers get the new total.
    currencyEarnedThisLevel = SaturatingAdd(currencyEarnedThisLevel, value);
    Credit(SaturatingMul(value, multiplier));
}

void CurrencyManager::SpawnCoins2DUI(Vector3, int64_t value) { Credit(SaturatingMul(value, multiplier)); }

void CurrencyManager::Credit(int64_t amount) {
    int64_t before = currencyOwned;
    currencyOwned = SaturatingAdd(currencyOwned, amount);
    Prefs::SetString(KEY_COINS_OWNED, std::to_string(currencyOwned));
    Prefs::Save();
    // The change actually made, which is smaller than amount when the balance hits its limit.
    int64_t delta = currencyOwned - before;
    O().Call(currencyOwned, delta, currencyEarnedThisLevel);
}

int CurrencyManager::AddBalanceObserver(BalanceObserver observer) {
    return O().Add(std::move(observer));
}

void CurrencyManager::RemoveBalanceObserver(int id) {
    O().Remove(id);
}
