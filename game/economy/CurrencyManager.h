#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class TextLabel;
class Transform;
struct Template;

namespace Korvane {

// Owns the coin balance: loads it when created, writes it back on every change, shows
// it on the counter and sends coin objects flying to the counter, crediting each one
// when it lands.
class CurrencyManager : public Component {
public:
    // Authored.
    std::string KEY_CURRENCY_OWNED = "CoinsOwned";
    int64_t _defaultValue = 0;  // balance when nothing is stored
    Ref<TextLabel> _currencyText;
    Ref<Transform> _currencyIcon;    // pulses when coins come in
    Ref<Transform> _currencyTarget;  // where the coins fly to
    std::shared_ptr<const Template> _currency2DPrefab;
    int32_t _max2DObjectCount = 20;
    Ref<Transform> _2DObjectParent;
    std::shared_ptr<const Template> _currency3DPrefab;
    int32_t _max3DObjectCount = 20;

    // Run time.
    int64_t currencyOwned = 0;
    int64_t currencyEarnedThisLevel = 0;
    int32_t multiplier = 2;
    bool _canPlayHaptic = true;

    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // Changes the balance by value (negative to spend), stores and shows it; isInit has
    // no effect. Sums past the 64-bit range stop at its end.
    void UpdateCurrency(int64_t value, bool addToLevelEarnings, bool isInit);

    // Coins fly from the screen point of a world position to the counter; on arrival
    // they credit value x multiplier.
    void SpawnCoins2D(Vector3 spawnPosition, int64_t value);
    // The same from the origin of the coin layer.
    void SpawnCoins2DUI(Vector3 spawnPosition, int64_t value);
    // World-space coins from a world position.
    void SpawnCoins3D(Vector3 spawnPosition, int64_t value);

    void CurrencyReachedUICallback(Transform* obj, int64_t amountToAdd, int64_t remainder);
    void ResetHaptic();

    // Debug controls.
    void AddTestCoins(int32_t value);
    void Spawn2DTestCoins();
    void Spawn3DTestCoins();

    // Every change of the balance: (balance, delta, earnedThisLevel).
    using BalanceObserver = std::function<void(int64_t, int64_t, int64_t)>;
    static int AddBalanceObserver(BalanceObserver observer);
    static void RemoveBalanceObserver(int id);

    // Decimal text of a signed 64-bit integer (surrounding blanks and a leading + are
    // accepted); false for anything else.
    static bool ParseBalance(const std::string& text, int64_t& out);

private:
    enum class Kind { Screen, ScreenFromLayer, World };
    void SpawnCoins(Kind kind, Vector3 spawnPosition, int64_t value);
    void LoadBalance();
    // Coins still flying to the counter: while any fly, their credits are kept in memory
    // and written once they have all landed, or a second after the first unsaved one, so
    // a count-up costs one write instead of one per coin.
    int inFlight_ = 0;
    bool savePending_ = false;
    bool saveNow_ = false;        // a spend (a purchase) is written at the end of its frame
    double pendingSince_ = 0;     // unscaled time of the first unsaved change
};

}  // namespace Korvane

using Korvane::CurrencyManager;
