/*
 * Keeps the coin balance and passes each credit or spend through UpdateCurrency, which saturates
 * the sum, stores it as text in Prefs, refreshes the counter and notifies observers. A spawn
 * splits its value over a capped number of coin objects, and each coin credits its share from the
 * callback it runs on arrival. Saving is a separate step: UpdateCurrency only marks it as pending,
 * and LateUpdate or OnDestroy carries it out. Awake has to load the balance before its first
 * update, because that update stores whatever currencyOwned holds.
 */
#include "game/economy/CurrencyManager.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Pool.h"
#include "engine/core/TextGuard.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/economy/CurrencyFormat.h"
#include "game/economy/Move2DObjectToUI.h"
#include "game/economy/Move3DObjectToUI.h"
#include "engine/core/Event.h"
#include "engine/scene/Camera.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLabel.h"

namespace Korvane {

namespace {
// One event serves every manager, because the observer functions are static. A subscription stays
// until it is removed by its id.
Event<int64_t, int64_t, int64_t>& Observers() {
    static Event<int64_t, int64_t, int64_t> o;
    return o;
}

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// A balance that wrapped round would turn a rich player into a debtor: hold at the end.
int64_t SaturatingAdd(int64_t a, int64_t b, const char* what) {
    int64_t r;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    // A sum overflows only when both operands have the same sign, so the sign of b is enough to
    // pick the end: kMax + 1 holds at kMax, kMin + -1 at kMin.
    r = b < 0 ? kMin : kMax;
    Log::Warn(std::string(what) + " would pass the 64-bit limit; held at " + std::to_string(r));
    return r;
}

int64_t SaturatingMul(int64_t a, int64_t b) {
    int64_t r;
    if (!__builtin_mul_overflow(a, b, &r)) return r;
    // Different signs overflow downwards, equal signs upwards. Neither factor can be zero here,
    // since a zero product fits.
    r = ((a < 0) != (b < 0)) ? kMin : kMax;
    Log::Warn("coin amount " + std::to_string(a) + " x " + std::to_string(b) + " passes the 64-bit limit; held at " +
              std::to_string(r));
    return r;
}

std::string Shorten(const std::string& s) { return Escaped(s, 40); }

Routine ResetAfter(CurrencyManager* m, float seconds) {
    co_await Wait(seconds);
    m->ResetHaptic();
}
}  // namespace

bool CurrencyManager::ParseBalance(const std::string& text, int64_t& out) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    // from_chars reads a minus but no plus, so the plus is skipped by hand. "+-5" has to be
    // refused here, or it would then be read as -5.
    if (b < e && text[b] == '+') {
        ++b;
        if (b < e && text[b] == '-') return false;
    }
    if (b == e) return false;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, v);
    // from_chars runs to the end of the digits even when the number is out of range. This test
    // therefore refuses "12abc" and "1.5" but lets an oversized number through to the clamp below.
    if (end != text.data() + e) return false;
    // A whole number past the 64-bit range is still a rich player: the nearest limit,
    // not nothing.
    if (ec == std::errc::result_out_of_range)
        v = text[b] == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    else if (ec != std::errc())
        return false;
    out = v;
    return true;
}

void CurrencyManager::Awake() {
    LoadBalance();
    // Adding 0 shows the loaded balance on the counter and stores it as text with a save pending,
    // which also converts a balance that was kept as a number.
    UpdateCurrency(0, false, false);
}

void CurrencyManager::LoadBalance() {
    const std::string fallback = std::to_string(_defaultValue);
    // A marker that no decimal balance can equal: getting it back for a key that exists shows the
    // entry is not held as text.
    static const std::string kNoText = "\x01no text";
    if (Prefs::HasKey(KEY_CURRENCY_OWNED) && Prefs::GetString(KEY_CURRENCY_OWNED, kNoText) == kNoText) {
        // Kept as an integer by an older save or a hand edit: still the player's coins.
        currencyOwned = Prefs::GetInt(KEY_CURRENCY_OWNED, 0);
        Log::Info("coin balance under \"" + KEY_CURRENCY_OWNED + "\" was stored as a number (" +
                  std::to_string(currencyOwned) + "); keeping it as text from now on");
        return;
    }
    std::string text = Prefs::GetString(KEY_CURRENCY_OWNED, fallback);
    int64_t value = _defaultValue;
    if (!ParseBalance(text, value)) {
        Log::Warn("stored coin balance \"" + Shorten(text) + "\" under \"" + KEY_CURRENCY_OWNED +
                  "\" is not a whole 64-bit number; using the default " + fallback);
        value = _defaultValue;
    }
    // The limits are legal balances too, so the text is compared as well: a stored
    // "9223372036854775807" loads without this warning.
    if (std::to_string(value) != text && (value == std::numeric_limits<int64_t>::max() ||
                                          value == std::numeric_limits<int64_t>::min()))
        Log::Warn("stored coin balance \"" + Shorten(text) + "\" under \"" + KEY_CURRENCY_OWNED +
                  "\" is past the 64-bit range; clamped to " + std::to_string(value));
    currencyOwned = value;
}

void CurrencyManager::LateUpdate() {
    if (!savePending_) return;
    // A kill between writes loses at most the last second of flying coins.
    if (!saveNow_ && inFlight_ > 0 && Time::unscaledTime() - pendingSince_ < 1.0) return;
    savePending_ = saveNow_ = false;
    Prefs::SaveInBackground();
}

void CurrencyManager::OnDestroy() {
    // No later LateUpdate would pick up a pending save, so it is written here, with Save instead
    // of SaveInBackground.
    if (savePending_) Prefs::Save();
    savePending_ = saveNow_ = false;
}

void CurrencyManager::UpdateCurrency(int64_t value, bool addToLevelEarnings, bool) {
    // Observers get the real difference, which is smaller than value when the sum was held at a
    // limit.
    int64_t before = currencyOwned;
    currencyOwned = SaturatingAdd(currencyOwned, value, "coin balance");
    Prefs::SetString(KEY_CURRENCY_OWNED, std::to_string(currencyOwned));
    // Only the first unsaved change starts the clock. Restarting it on each credit would let a
    // steady stream of landing coins keep putting the save off.
    if (!savePending_) pendingSince_ = Time::unscaledTime();
    savePending_ = true;
    if (value < 0) saveNow_ = true;

    if (value > 0 && _currencyIcon) {
        Transform* icon = _currencyIcon.get();
        DOScale(icon, Vector3(1.1f), 0.1f).SetEase(Ease::Linear).OnComplete([icon] {
            DOScale(icon, Vector3(1.0f), 0.1f).SetEase(Ease::Linear);
        });
    }
    if (addToLevelEarnings)
        currencyEarnedThisLevel = SaturatingAdd(currencyEarnedThisLevel, value, "coins earned this level");
    if (_currencyText) _currencyText->SetText(CurrencyFormat::FormatNumber(static_cast<double>(currencyOwned)));

    // Runs last, so observers see the stored balance, the level earnings and the counter already
    // up to date. A value of 0 is not announced, which keeps the update in Awake and a coin's
    // empty remainder silent.
    if (value != 0) Observers().Invoke(currencyOwned, currencyOwned - before, currencyEarnedThisLevel);
}

void CurrencyManager::SpawnCoins2D(Vector3 spawnPosition, int64_t value) { SpawnCoins(Kind::Screen, spawnPosition, value); }

void CurrencyManager::SpawnCoins2DUI(Vector3 spawnPosition, int64_t value) {
    SpawnCoins(Kind::ScreenFromLayer, spawnPosition, value);
}

void CurrencyManager::SpawnCoins3D(Vector3 spawnPosition, int64_t value) { SpawnCoins(Kind::World, spawnPosition, value); }

void CurrencyManager::SpawnCoins(Kind kind, Vector3 spawnPosition, int64_t value) {
    const bool world = kind == Kind::World;
    const int64_t max = world ? _max3DObjectCount : _max2DObjectCount;
    if (value <= 0 || max <= 0) return;

    // Up to max, each coin is worth 1. Above it, max coins carry equal shares and the last also
    // brings the remainder: 250 with a max of 20 gives 20 coins of 12 and a remainder of 10.
    int64_t count = value, share = 1, remainder = 0;
    if (max < value) {
        count = max;
        share = value / max;
        remainder = value - share * max;
    }

    const Template* tpl = world ? _currency3DPrefab.get() : _currency2DPrefab.get();
    if (!tpl) {
        // Without a coin to fly the coins would be lost; pay them at once.
        Log::Warn(std::string("CurrencyManager has no ") + (world ? "3D" : "2D") + " coin template; crediting " +
                  std::to_string(value) + " coins at once");
        UpdateCurrency(SaturatingMul(value, multiplier), true, false);
        return;
    }

    Camera* cam = Camera::main();
    Vector3 position = spawnPosition;
    Transform* parent = world ? nullptr : _2DObjectParent.get();
    if (parent)
        if (RectTransform* rt = RectOf(parent->gameObject())) rt->Sync();  // screen points land right
    bool fromLayer = kind == Kind::ScreenFromLayer;
    if (kind == Kind::Screen) {
        if (cam)
            position = cam->WorldToScreenPoint(spawnPosition);
        else
            fromLayer = true;  // no camera to place them: start at the layer's origin
    }

    Vector3 target(0);
    if (Transform* t = _currencyTarget.get()) {
        if (RectTransform* rt = RectOf(t->gameObject())) rt->Sync();
        // Read once before the loop, so all coins of one spawn get the same point. Screen coins
        // are given the target's local position, so the target and the coin layer must share a
        // coordinate frame.
        target = world ? t->position() : t->localPosition();
    }

    // A coin may land after the manager is gone, so the callback holds a Ref and tests it before
    // touching a member.
    Ref<CurrencyManager> self(this);
    for (int64_t i = 0; i < count; ++i) {
        GameObject* go = Pool::Spawn(*tpl, position, Quaternion(1, 0, 0, 0), parent);
        if (!go) {
            Log::Warn("coin template \"" + Escaped(tpl->path) + "\" built no object");
            return;
        }
        if (fromLayer) go->transform()->SetLocalPosition(Vector3(0));
        if (world) go->transform()->SetPosition(spawnPosition);

        Ref<Transform> obj(go->transform());
        bool last = i == count - 1;
        auto arrived = [self, obj, share, remainder, last] {
            CurrencyManager* m = self.get();
            if (!m) return;
            // Counted down before the coin is tested; otherwise a vanished coin would leave the
            // count above zero and later credits would wait out the full second before being
            // saved.
            if (m->inFlight_ > 0) --m->inFlight_;
            if (!obj) return;
            int64_t mul = m->multiplier;  // read on arrival
            // The remainder belongs to the last coin spawned, so it is paid once whatever order
            // the coins land in. With multiplier 2, the 250 above become 20 x 24 + 20 = 500.
            m->CurrencyReachedUICallback(obj.get(), SaturatingMul(share, mul), last ? SaturatingMul(remainder, mul) : 0);
        };
        if (world) {
            if (auto* mover = go->GetComponent<Move3DObjectToUI>()) {
                // Raised before SetTarget, so the count holds even if the callback were to run
                // inside that call.
                ++inFlight_;
                mover->SetTarget(target, true, cam, arrived);
            }
        } else {
            if (auto* mover = go->GetComponent<Move2DObjectToUI>()) {
                ++inFlight_;
                mover->SetTarget(target, true, arrived);
            }
        }
    }
}

void CurrencyManager::CurrencyReachedUICallback(Transform* obj, int64_t amountToAdd, int64_t remainder) {
    UpdateCurrency(amountToAdd, true, false);
    UpdateCurrency(remainder, true, false);
    if (obj) Pool::Despawn(obj->gameObject());
    // Coins can land close together; the flag allows one haptic pulse until ResetAfter clears the
    // way 0.05 seconds later. An inactive object starts no routine, so there the flag is restored
    // at once, or haptics would stay off.
    if (_canPlayHaptic) {
        _canPlayHaptic = false;
        Haptics::Light();
        if (gameObject()->activeInHierarchy())
            StartRoutine(ResetAfter(this, 0.05f));
        else
            _canPlayHaptic = true;
    }
}

void CurrencyManager::ResetHaptic() { _canPlayHaptic = true; }

void CurrencyManager::AddTestCoins(int32_t value) { UpdateCurrency(value, true, false); }

void CurrencyManager::Spawn2DTestCoins() { SpawnCoins2D(Vector3(1, 5, 50), 250); }

void CurrencyManager::Spawn3DTestCoins() { SpawnCoins3D(Vector3(1, 5, 50), 250); }

int CurrencyManager::AddBalanceObserver(BalanceObserver observer) { return Observers().Subscribe(std::move(observer)); }

void CurrencyManager::RemoveBalanceObserver(int id) { Observers().Unsubscribe(id); }

}  // namespace Korvane
