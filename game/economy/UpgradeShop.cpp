/*
 * Sells two upgrades for coins, rope length and extra moves, with values and costs kept in Prefs.
 * A purchase takes the coins, stores the raised cost and value, then refreshes the button, which
 * reads both back and passes the value to the level data. The refresh also caches the cost, and
 * Update compares that cache with the live balance to dim or light the buttons. Start must run
 * before any of this shows, since it subscribes the buttons and does the first refresh. A bought
 * move is spent on the current level straight away.
 */
#include "game/economy/UpgradeShop.h"

#include <algorithm>
#include <climits>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/TextGuard.h"
#include "game/economy/CurrencyManager.h"
#include "game/core/GameContext.h"
#include "game/core/LevelRecords.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Controls.h"
#include "game/widgets/LevelProgressBar.h"
#include "engine/ui/TextLabel.h"

namespace {
// Sums are made in 64 bits and brought back here, so a cost near the top of the int range stays at
// INT_MAX instead of wrapping to a negative price.
int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// A stored upgrade number: 0 or more, kept as an integer. Anything else is a damaged
// save; the default replaces it and the log says so.
int ReadUpgradePref(const std::string& key, int defaultValue) {
    // Getting this marker back from GetString is taken to mean that the key holds no text, so the
    // value is then read as a number.
    static const std::string kNoText = "\x01no text";
    if (!Prefs::HasKey(key)) {
        // The first read stores the default, so the key exists from then on. A later change of the
        // default does not reach a player who already has the key.
        Prefs::SetInt(key, defaultValue);
        return defaultValue;
    }
    std::string text = Prefs::GetString(key, kNoText);
    if (text == kNoText) {
        int v = Prefs::GetInt(key, defaultValue);
        if (v >= 0) return v;
        Log::Warn("stored upgrade value " + std::to_string(v) + " under \"" + Escaped(key) + "\" is negative; using " +
                  std::to_string(defaultValue));
    } else {
        Log::Warn("stored upgrade value under \"" + Escaped(key) + "\" is text, not a number; using " +
                  std::to_string(defaultValue));
    }
    Prefs::SetInt(key, defaultValue);
    return defaultValue;
}
}  // namespace

// ---------------------------------------------------------------- UpgradeButton

void UpgradeButton::EnableButton(bool enable) {
    // The overlay is shown exactly when the button is not enabled. It is touched only when its
    // state has to change, because Update calls this every frame.
    if (disabler && disabler->activeSelf() == enable) disabler->SetActive(!enable);
}

void UpgradeButton::UpdateTexts(int cost, int level) {
    if (costText) costText->SetText(std::to_string(cost));
    if (levelText) levelText->SetText(std::to_string(level) + " " + levelSuffix);
}

void UpgradeButton::LimitReached() {
    if (limitReachedText) {
        limitReachedText->SetText("Max Out");
        limitReachedText->gameObject()->SetActive(true);
    }
    // "Max Out" is a state, not a price: the coin and cost give way to it.
    if (priceGroup && limitReachedText && priceGroup.get() != limitReachedText->gameObject())
        priceGroup->SetActive(false);
}

// ---------------------------------------------------------------- UpgradeShop

const PlayerPrefData* UpgradeShop::Entry(int i) {
    // The sign is tested before the cast, as -1 would turn into a huge size_t. The pointer goes
    // straight into playerPrefList, so it must not be kept across a change to that list.
    if (i >= 0 && static_cast<size_t>(i) < playerPrefList.size()) return &playerPrefList[static_cast<size_t>(i)];
    Log::Warn("UpgradeShop has no upgrade " + std::to_string(i) + " (it lists " + std::to_string(playerPrefList.size()) +
              ")");
    return nullptr;
}

void UpgradeShop::Start() {
    if (upgradeRopeButton && upgradeRopeButton->button)
        upgradeRopeButton->button->onClick.Subscribe(this, &UpgradeShop::UpgradeRope);
    if (movePurchaseButton && movePurchaseButton->button)
        movePurchaseButton->button->onClick.Subscribe(this, &UpgradeShop::BuyMoves);
    // Guards both ends: Update does nothing before this is set, and OnDestroy has nothing to
    // unsubscribe if Start did not run.
    subscribed_ = true;
    EnableButtons(true);
}

namespace {
// Declared ahead because Update uses it before its definition further down.
bool LevelDecided();
}  // namespace

void UpgradeShop::Update() {
    // Coins change during play (captures, purchases of the other upgrade): a button
    // shows at every frame whether a press would buy. Costs change only with a purchase,
    // which refreshes them; the balance is read every frame. A decided level sells
    // nothing, so its buttons go dim at once, not when the end screen covers them.
    if (!subscribed_ || !currency) return;
    const int64_t coins = currency->currencyOwned;
    const bool open = !LevelDecided();
    // An unset cost means that no refresh has found a listed upgrade yet, and the button is then
    // left as it is. The maxed flag keeps a complete rope dim however many coins there are.
    if (upgradeRopeButton && ropeCost_) upgradeRopeButton->EnableButton(open && !ropeMaxed_ && coins >= *ropeCost_);
    if (movePurchaseButton && moveCost_) movePurchaseButton->EnableButton(open && coins >= *moveCost_);
}

void UpgradeShop::OnDestroy() {
    if (!subscribed_) return;
    if (upgradeRopeButton && upgradeRopeButton->button)
        upgradeRopeButton->button->onClick.Unsubscribe(this, &UpgradeShop::UpgradeRope);
    if (movePurchaseButton && movePurchaseButton->button)
        movePurchaseButton->button->onClick.Unsubscribe(this, &UpgradeShop::BuyMoves);
}

int UpgradeShop::GetValuePlayerPref(int i) {
    const PlayerPrefData* e = Entry(i);
    if (!e) return 0;
    const int value = ReadUpgradePref(e->prefKey, e->prefDefaultValue);
    // Only the rope has a ceiling; the moves count is returned as stored.
    if (i != ropePrefIndex) return value;
    // The rope's value only grows by purchases, which stop at the limit: anything
    // outside what they can reach was edited by hand (and would show as a rope of
    // thousands of metres). It is stored back clamped, so this is logged once.
    const long long highest = std::max<long long>(
        e->prefDefaultValue, static_cast<long long>(e->upgradeValueLimit) - 1 + e->upgradeValueIncrement +
                                 std::max(e->upgradeValueIncementRandomMax - 1, 0));
    // With limit 100, increment 5 and random bound 3, the last purchase can start at 99 and add 5
    // + 2, so the highest value is 106. A default above that figure raises the ceiling, so a fresh
    // save is not cut down.
    const int clamped = ClampToInt(std::min<long long>(value, highest));
    if (clamped != value) {
        Log::Warn("stored rope length " + std::to_string(value) + " under \"" + Escaped(e->prefKey) +
                  "\" is more than upgrades give; using " + std::to_string(clamped));
        Prefs::SetInt(e->prefKey, clamped);
    }
    return clamped;
}

void UpgradeShop::SetValuePlayerPref(int i, int value) {
    if (const PlayerPrefData* e = Entry(i)) Prefs::SetInt(e->prefKey, value);
}

int UpgradeShop::GetCostPlayerPref(int i) {
    const PlayerPrefData* e = Entry(i);
    return e ? ReadUpgradePref(e->prefKey + kCostSuffix, e->prefDefaultCost) : 0;
}

void UpgradeShop::SetCostPlayerPref(int i, int value) {
    if (const PlayerPrefData* e = Entry(i)) Prefs::SetInt(e->prefKey + kCostSuffix, value);
}

// An unknown index counts as not reached. A value may pass the limit, since the last step can jump
// over it, hence >= and not ==.
bool UpgradeShop::IsReachedLimit(int i) {
    const PlayerPrefData* e = Entry(i);
    return e && GetValuePlayerPref(i) >= e->upgradeValueLimit;
}

// An unknown index has cost 0 and would look affordable, so the purchase methods check Entry
// first. Without a currency manager nothing is affordable.
bool UpgradeShop::IsEnoughMoney(int i) { return currency && currency->currencyOwned >= GetCostPlayerPref(i); }

void UpgradeShop::EnableButtons(bool enable) {
    // Set before the refreshes, because a running tutorial hides the holder again inside the rope
    // refresh. Both refreshes run even when the holder is being hidden, so the level data is still
    // updated.
    if (uiHolder) uiHolder->SetActive(enable);
    EnableRopeUpgradeButton();
    EnableMoveBuyButton();
}

// Brings the button, the progress text and the level data in line with the stored numbers, then
// caches the limit flag and cost for Update. It must follow each change to the stored rope values.
void UpgradeShop::EnableRopeUpgradeButton() {
    const int r = ropePrefIndex;
    if (upgradeRopeButton) upgradeRopeButton->UpdateTexts(GetCostPlayerPref(r), GetValuePlayerPref(r));
    if (ropeLengthProgress) ropeLengthProgress->SetProgressText(std::to_string(GetValuePlayerPref(r)));
    SetRopeUpgradedData();
    if (upgradeRopeButton) {
        ropeMaxed_ = IsReachedLimit(r);
        // Cached only for a listed upgrade; otherwise the 0 returned for an unknown index would
        // pass for a real price.
        if (r >= 0 && static_cast<size_t>(r) < playerPrefList.size()) ropeCost_ = GetCostPlayerPref(r);
        if (ropeMaxed_) {
            upgradeRopeButton->LimitReached();
            if (upgradeRopeButton->disabler) upgradeRopeButton->disabler->SetActive(true);
        } else {
            upgradeRopeButton->EnableButton(IsEnoughMoney(r));
        }
    }
    GameContext* game = GameContext::Current();
    // Last on purpose: it replaces the length and text set above with the tutorial's own.
    if (game && game->IsTutorialRunning()) SetRopeForTutorial();
}

void UpgradeShop::EnableMoveBuyButton() {
    const int m = movePrefIndex;
    if (movePurchaseButton) movePurchaseButton->UpdateTexts(GetCostPlayerPref(m), GetValuePlayerPref(m));
    SetMovePurchasedData();
    if (movePurchaseButton) movePurchaseButton->EnableButton(IsEnoughMoney(m));
    if (m >= 0 && static_cast<size_t>(m) < playerPrefList.size()) moveCost_ = GetCostPlayerPref(m);
}

void UpgradeShop::SetRopeUpgradedData() {
    if (levelData) levelData->SetRopeLength(GetValuePlayerPref(ropePrefIndex));
}

void UpgradeShop::SetMovePurchasedData() {
    if (levelData) levelData->SetMovesOwned(GetValuePlayerPref(movePrefIndex));
}

// Overrides only the display and the level data. The stored length is untouched, so a refresh
// after the tutorial brings the player's own rope back.
void UpgradeShop::SetRopeForTutorial() {
    if (ropeLengthProgress) ropeLengthProgress->SetProgressText("20");
    if (levelData) levelData->SetRopeLength(20);
    if (uiHolder) uiHolder->SetActive(false);
}

int UpgradeShop::NextRopeCost(int cost, float factor) {
    // With factor 0.5, a cost of 100 gives step 50, raised to 100, so the next cost is 200. A cost
    // of 500 gives 250, so 750, and a cost of 4000 gives 2000, held to 1000, so 5000.
    float step = factor * static_cast<float>(cost);
    int increase;
    if (!(step >= 100.0f))
        increase = 100;  // NaN included
    else if (step > 1000.0f)
        increase = 1000;
    else
        increase = static_cast<int>(step);  // truncated toward zero, still within 100..1000
    return ClampToInt(static_cast<long long>(cost) + increase);
}

namespace {
// Once the level is decided (its end screen is on the way) the shop sells nothing.
bool LevelDecided() {
    GameContext* game = GameContext::Current();
    return game && (game->IsLevelFinished() || game->IsLevelEnded());
}
}  // namespace

void UpgradeShop::UpgradeRope() {
    if (LevelDecided()) return;
    const int r = ropePrefIndex;
    const PlayerPrefData* e = Entry(r);
    // Checked again at the press, since the button's look dates from the last frame. This also
    // proves that currency is set before it is used below.
    if (!e || !IsEnoughMoney(r)) return;
    int cost = GetCostPlayerPref(r);
    currency->UpdateCurrency(-static_cast<int64_t>(cost), false, false);
    SetCostPlayerPref(r, NextRopeCost(cost, e->upgradeCostIncrementPercent));
    int value = GetValuePlayerPref(r);
    // The random bound is exclusive: increment 5 with bound 3 adds 5, 6 or 7.
    SetValuePlayerPref(r, ClampToInt(static_cast<long long>(value) + e->upgradeValueIncrement +
                                     Random::Range(0, e->upgradeValueIncementRandomMax)));
    if (upgradeRopeButton) AddPunchEffect(upgradeRopeButton->gameObject());
    EnableRopeUpgradeButton();
}

// Follows the same steps as UpgradeRope, except that the cost rises by a flat amount and the
// purchase ends by using a move.
void UpgradeShop::BuyMoves() {
    if (LevelDecided()) return;
    const int m = movePrefIndex;
    const PlayerPrefData* e = Entry(m);
    if (!e || !IsEnoughMoney(m)) return;
    int cost = GetCostPlayerPref(m);
    currency->UpdateCurrency(-static_cast<int64_t>(cost), false, false);
    SetCostPlayerPref(m, ClampToInt(static_cast<long long>(cost) + e->upgradeCostIncrement));
    int value = GetValuePlayerPref(m);
    SetValuePlayerPref(m, ClampToInt(static_cast<long long>(value) + e->upgradeValueIncrement +
                                     Random::Range(0, e->upgradeValueIncementRandomMax)));
    if (movePurchaseButton) AddPunchEffect(movePurchaseButton->gameObject());
    // Comes before UseMoves because it hands the new count to the level data, and UseMoves counts
    // down from level data, not from the stored number.
    EnableMoveBuyButton();
    UseMoves();
}

void UpgradeShop::UseMoves() {
    GameContext* game = GameContext::Current();
    // The running game's skill data is preferred, so the extra draw goes to the level being
    // played; the shop's own reference is the fallback.
    LevelData* skills = game && game->GetSkills() ? game->GetSkills() : levelData.get();
    if (!skills) return;
    int owned = skills->upgradeData ? skills->upgradeData->movesOwned : 0;
    skills->AddDrawMoveLimit(1);
    // Spends one owned move: 3 becomes 2, and 0 stays 0. The game is told last, when the draw
    // limit and the stored count are both up to date.
    SetValuePlayerPref(movePrefIndex, std::max(owned - 1, 0));
    SetMovePurchasedData();
    if (game) game->MoveBought();
}

void UpgradeShop::AddPunchEffect(GameObject* obj) {
    if (!obj) return;
    Transform* t = obj->transform();
    // A quick second press can begin its punch from a half-swollen scale, so the end of the punch
    // sets the scale back to exactly 1.
    Tween::Kill(t, false);
    DOPunchScale(t, Vector3(0.1f), 0.5f, 10, 1.0f).OnComplete([t] { t->SetLocalScale(Vector3(1)); });
}
