#pragma once
#include <cstdint>
#include <functional>

#include "core/Component.h"
#include "core/Math.h"

// The coin balance. The flying coins, the counter and the formatting arrive with the
// currency work; until then coins are credited the moment they are spawned.
class CurrencyManager : public Component {
public:
    static constexpr const char* KEY_COINS_OWNED = "CoinsOwned";

    int64_t currencyOwned = 0;            // the balance
    int64_t currencyEarnedThisLevel = 0;  // coins collected in this level
    int32_t multiplier = 2;

    void Awake() override;

    // Coins from the screen point of a world position: credits value × multiplier and
    // counts value towards this level's earnings.
    void SpawnCoins2D(Vector3 spawnPosition, int64_t value);
    // Coins from the origin of the coin layer: credits value × multiplier.
    void SpawnCoins2DUI(Vector3 spawnPosition, int64_t value);

    // Adds to the balance (saturating) and stores it.
    void Credit(int64_t amount);

    // Every change of the balance: (balance, delta, earnedThisLevel).
    using BalanceObserver = std::function<void(int64_t, int64_t, int64_t)>;
    static int AddBalanceObserver(BalanceObserver observer);
    static void RemoveBalanceObserver(int id);
};
