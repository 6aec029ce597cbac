#pragma once
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class Button;
class GameObject;
class LevelData;
class TextLabel;
namespace Korvane {
class CurrencyManager;
class LevelProgressBar;
}  // namespace Korvane

// One upgrade: its stored value and cost, and how a purchase raises them.
struct PlayerPrefData {
    std::string prefKey;  // the value's key; the cost lives under prefKey + " Cost"
    int32_t prefDefaultValue = 0;
    int32_t prefDefaultCost = 0;
    int32_t upgradeCostIncrement = 0;          // flat step (moves)
    float upgradeCostIncrementPercent = 0.0f;  // share of the cost (rope), step held in 100..1000
    int32_t upgradeValueIncrement = 0;
    int32_t upgradeValueIncementRandomMax = 0;  // exclusive bound of a random extra
    int32_t upgradeValueLimit = 0;              // the rope upgrade is complete here
};

// The view of one upgrade: its button, the overlay that blocks it and its texts.
class UpgradeButton : public Component {
public:
    Ref<Button> button;
    // Drawn over the button while the upgrade cannot be bought. It must be a later
    // sibling, not a child: a press on a child would climb to the button and click it.
    Ref<GameObject> disabler;
    Ref<TextLabel> costText;
    Ref<TextLabel> levelText;  // may be absent
    std::string levelSuffix;
    Ref<TextLabel> limitReachedText;
    Ref<GameObject> priceGroup;  // coin and cost; hidden at the limit (may be absent)

    void EnableButton(bool enable);
    void UpdateTexts(int cost, int level);
    void LimitReached();
};

// Sells the rope and moves upgrades for coins.
class UpgradeShop : public Component {
public:
    static constexpr const char* kCostSuffix = " Cost";

    Ref<LevelData> levelData;
    Ref<Korvane::CurrencyManager> currency;
    Ref<GameObject> uiHolder;
    Ref<UpgradeButton> upgradeRopeButton;
    Ref<Korvane::LevelProgressBar> ropeLengthProgress;
    Ref<UpgradeButton> movePurchaseButton;
    int32_t ropePrefIndex = 0;
    int32_t movePrefIndex = 1;
    std::vector<PlayerPrefData> playerPrefList;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    int GetValuePlayerPref(int i);
    void SetValuePlayerPref(int i, int value);
    int GetCostPlayerPref(int i);
    void SetCostPlayerPref(int i, int value);
    bool IsReachedLimit(int i);
    bool IsEnoughMoney(int i);

    void EnableButtons(bool enable);
    void EnableRopeUpgradeButton();
    void EnableMoveBuyButton();
    void SetRopeUpgradedData();
    void SetMovePurchasedData();
    void SetRopeForTutorial();

    void UpgradeRope();
    void BuyMoves();
    void UseMoves();
    void AddPunchEffect(GameObject* obj);

    // The rope cost after a purchase at `cost`: cost + factor x cost truncated, the step
    // held between 100 and 1000 (and the sum at the 32-bit end).
    static int NextRopeCost(int cost, float factor);

private:
    // What the buttons were last refreshed with (unset until then).
    std::optional<int64_t> ropeCost_, moveCost_;
    bool ropeMaxed_ = false;
    const PlayerPrefData* Entry(int i);
    bool subscribed_ = false;
};
