// The coin balance: formatting, the split over flying coins and their credit on arrival,
// the icon pulse, the haptic throttle, persistence and the 64-bit limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "game/economy/CurrencyFormat.h"
#include "tests/economy/EconomyTestSupport.h"
#include "game/economy/Move3DObjectToUI.h"
#include "engine/scene/Camera.h"

namespace {
// The largest balance a signed 64-bit counter can hold, 9223372036854775807. Sums are held there
// and don't wrap round.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
}

// Each factor of 1000 takes the next suffix: K, M, B, T, then pairs of letters from aa at 1e15.
// After the 26 pairs up to az at 1e90 comes ba at 1e93. At most two decimals are shown, cut off
// and without trailing zeros.
TEST(CurrencyFormat, FormatsEveryValueOfTheCounterTable) {
    struct Row {
        double value;
        const char* text;
    };
    const Row rows[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1K"},
        {1234, "1.23K"},
        {1999, "1.99K"},  // truncated, not rounded
        {999999, "999.99K"},
        {1000000, "1M"},
        {123456789, "123.45M"},
        {1e12, "1T"},
        {1e15, "1aa"},
        {static_cast<double>(kMax), "9.22ab"},
        // Beyond the table: negatives and fractions below 1, whole powers that the
        // logarithm lands just under, and hundredths that doubles hold a hair too low.
        {-5, "0"},
        {0.5, "0"},
        {std::nan(""), "0"},
        {1e9, "1B"},
        {1e18, "1ab"},
        {1150, "1.15K"},
        {1.5e6, "1.5M"},
        {1e18 * 26, "26ab"},
        {1e93, "1ba"},
    };
    for (const Row& r : rows) EXPECT_EQ(Korvane::CurrencyFormat::FormatNumber(r.value), r.text) << "value " << r.value;
}

// A sign and surrounding blanks are allowed, but other characters make the text invalid. A number
// too large for 64 bits is not an error: it is accepted and held at the nearest limit.
TEST(CurrencyBalanceText, AcceptsOnlyWhole64BitNumbers) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {{"1234", true, 1234},   {" +42 ", true, 42},          {"-7", true, -7},
                          {"", false, 0},         {"12abc", false, 0},          {"1.5", false, 0},
                          {"+-3", false, 0},      {"99999999999999999999", true, kMax},
                          {"-99999999999999999999", true, std::numeric_limits<int64_t>::min()},
                          {"9223372036854775807", true, kMax}};
    for (const Case& c : cases) {
        int64_t v = 0;
        EXPECT_EQ(CurrencyManager::ParseBalance(c.text, v), c.ok) << c.text;
        // The output is compared for accepted text alone; what a refused text leaves in v is not
        // laid down here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// Worked for 45 coins: 20 objects carry 45 / 20 = 2 each, credited as 4 with the multiplier of 2.
// The 5 left over are credited as 10 with the last object, and 20 * 4 + 10 = 90 is twice the
// amount.
struct SplitCase {
    int64_t amount;
    int objects;
    int64_t perObject;    // credited by each object, multiplier 2 included
    int64_t lastExtra;    // the remainder the last one adds after its share
};

class CoinSplit : public EconomyFixture, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(CoinSplit, SplitsOverAtMostTwentyAndCreditsEachOnArrival) {
    const SplitCase c = GetParam();
    StartLevel();
    ASSERT_NE(coins(), nullptr);
    // The expected shares have this multiplier built in, so a different one in the content should
    // stop the test here.
    ASSERT_EQ(coins()->multiplier, 2);
    std::vector<int64_t> deltas;
    // Records the change of each credit. The callback holds a reference to the local list, so it
    // has to be removed before the test ends.
    int obs = CurrencyManager::AddBalanceObserver([&](int64_t, int64_t d, int64_t) { deltas.push_back(d); });

    coins()->SpawnCoins2DUI(Vector3(5, 5, 5), c.amount);
    EXPECT_EQ(FlyingCoins(), c.objects);
    EXPECT_EQ(coins()->currencyOwned, 0) << "nothing is credited before a coin lands";
    Run(1.3f);  // the longest flight is 1.2 s
    CurrencyManager::RemoveBalanceObserver(obs);

    EXPECT_EQ(FlyingCoins(), 0) << "every coin went back to the pool";
    EXPECT_EQ(coins()->currencyOwned, c.amount * 2);
    EXPECT_EQ(coins()->currencyEarnedThisLevel, c.amount * 2);
    EXPECT_EQ(Prefs::GetString("CoinsOwned"), std::to_string(c.amount * 2));
    // Coins land in no fixed order, so credits are counted by size. For 45 coins that gives twenty
    // of 4 and one of 10: the remainder arrives as a credit of its own.
    std::map<int64_t, int> seen;
    for (int64_t d : deltas) ++seen[d];
    std::map<int64_t, int> expected{{c.perObject, c.objects}};
    if (c.lastExtra) expected[c.lastExtra] += 1;
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Currency, CoinSplit,
                         ::testing::Values(SplitCase{3, 3, 2, 0}, SplitCase{20, 20, 2, 0}, SplitCase{45, 20, 4, 10},
                                           SplitCase{250, 20, 24, 20}),
                         [](const auto& info) { return std::to_string(info.param.amount) + "Coins"; });

TEST_F(EconomyFixture, CoinsFromTheWorldStartAtItsScreenPointAndCountTowardsTheLevel) {
    StartLevel();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    coins()->SpawnCoins2D(Vector3(1, 0, 2), 3);
    // Projects the same world point that was given to SpawnCoins2D, to compare in screen units. A
    // coin counts when it is within 1 of it on both axes.
    Vector3 screen = cam->WorldToScreenPoint(Vector3(1, 0, 2));
    int near = 0;
    for (auto* m : FindObjectsOfType<Korvane::Move2DObjectToUI>()) {
        Vector3 p = m->transform()->position();
        near += std::fabs(p.x - screen.x) < 1 && std::fabs(p.y - screen.y) < 1;
    }
    EXPECT_EQ(near, 3) << "spawned on the NPC's screen point";
    Run(1.3f);
    EXPECT_EQ(coins()->currencyOwned, 6);
    EXPECT_EQ(coins()->currencyEarnedThisLevel, 6);
    EXPECT_EQ(Text("Coin Text"), "6");
}

// An amount of 0, a negative amount and a limit of 0 objects must each end without a coin in the
// air. The limit matters because the amount is divided over the objects.
TEST_F(EconomyFixture, NothingFliesForNoCoinsOrNoRoomAndTheMultiplierIsReadOnArrival) {
    StartLevel();
    coins()->SpawnCoins2DUI(Vector3(0), 0);
    coins()->SpawnCoins2DUI(Vector3(0), -4);
    coins()->_max2DObjectCount = 0;
    coins()->SpawnCoins2D(Vector3(0), 5);
    EXPECT_EQ(FlyingCoins(), 0);
    coins()->_max2DObjectCount = 20;
    coins()->SpawnCoins2DUI(Vector3(0), 3);
    // Changed while the coins are in flight: 3 coins give 15, not the 6 that the multiplier at the
    // start would give.
    coins()->multiplier = 5;
    Run(1.3f);
    EXPECT_EQ(coins()->currencyOwned, 15);
}

TEST_F(EconomyFixture, OnlyGainsPulseTheIcon) {
    StartLevel();
    coins()->UpdateCurrency(50, false, false);
    // Lets the pulse from the first gain finish, so that a tween seen below belongs to the change
    // being tested.
    Run(0.5f);
    Transform* icon = coins()->_currencyIcon.get();
    ASSERT_NE(icon, nullptr);
    // Neither a change of 0 nor a loss may start the pulse, but both still reach the label and the
    // store: 50 + 0 - 20 = 30.
    for (int64_t change : {0, -20}) {
        coins()->UpdateCurrency(change, false, false);
        EXPECT_FALSE(Tween::IsTweening(icon)) << change;
        Run(0.05f);
        EXPECT_FLOAT_EQ(icon->localScale().x, 1.0f) << change;
    }
    EXPECT_EQ(Text("Coin Text"), "30") << "every change is shown";
    EXPECT_EQ(Prefs::GetString("CoinsOwned"), "30");

    coins()->UpdateCurrency(5, false, false);
    EXPECT_TRUE(Tween::IsTweening(icon));
    Run(0.1f);
    // The icon is near its peak of 1.1 after 0.1 s and back at exactly 1 after 0.25 s.
    EXPECT_NEAR(icon->localScale().x, 1.1f, 0.02f);
    Run(0.15f);
    EXPECT_FLOAT_EQ(icon->localScale().x, 1.0f);
    EXPECT_EQ(coins()->currencyEarnedThisLevel, 0) << "the shop's flags leave the level's earnings alone";
}

TEST_F(EconomyFixture, TwentyCoinsLandingTogetherGiveOneHaptic) {
    // Equal shortest and longest flights make a batch land together, which puts the haptic
    // throttle to the test.
    FixedFlights(0.3f, 0.3f);
    StartLevel();
    haptics.clear();
    coins()->SpawnCoins2DUI(Vector3(0), 40);
    Run(0.7f);
    // 40 coins over 20 objects are 2 each, credited as 4, so 80 shows that the whole batch has
    // landed.
    ASSERT_EQ(coins()->currencyOwned, 80) << "all twenty landed";
    EXPECT_EQ(haptics.size(), 1u);
    EXPECT_EQ(haptics[0].first, HapticKind::Light);

    coins()->SpawnCoins2DUI(Vector3(0), 20);
    // This batch lands well over a twentieth of a second after the first, so the throttle has to
    // let one more pulse through.
    Run(0.7f);
    EXPECT_EQ(haptics.size(), 2u) << "a later batch pulses again";
}

TEST_F(EconomyFixture, CoinsLandingApartPulseAtMostOncePerTwentiethOfASecond) {
    StartLevel();
    haptics.clear();
    coins()->SpawnCoins2DUI(Vector3(0), 20);
    Run(1.3f);
    ASSERT_EQ(coins()->currencyOwned, 40);
    ASSERT_GE(haptics.size(), 2u) << "coins draw their own times and land apart";
    EXPECT_LT(haptics.size(), 20u);
    // The second member of each entry is the time of the pulse. The small allowance covers
    // rounding in the sum of frame times.
    for (size_t i = 1; i < haptics.size(); ++i) EXPECT_GE(haptics[i].second - haptics[i - 1].second, 0.05 - 1e-6);
}

TEST_F(EconomyFixture, AFlightCutShortByANewSceneCreditsNothing) {
    StartLevel();
    coins()->SpawnCoins2DUI(Vector3(0), 10);
    // Shorter than the shortest flight of 0.3 s, so the coins are still in the air when the scene
    // is replaced.
    Run(0.2f);
    ASSERT_GT(FlyingCoins(), 0);
    world->LoadSceneNow(kGameplaySceneIndex);
    // Runs past the longest flight of 1.2 s, so a credit left over from the old scene would have
    // shown up by now.
    Run(2.0f);
    ASSERT_NE(coins(), nullptr);
    EXPECT_EQ(coins()->currencyOwned, 0);
    EXPECT_EQ(Prefs::GetString("CoinsOwned"), "0");
    EXPECT_EQ(FlyingCoins(), 0);
}

// The logged flag says whether reading this stored value has to produce a message, apart from
// which balance results.
struct StoredCase {
    const char* name;
    std::function<void()> store;
    int64_t expected;
    bool logged;
};

TEST_F(EconomyFixture, TheBalanceSurvivesARestartAndADamagedOneFallsBackToTheDefault) {
    // Damage is handled in two ways: text that is no number gives the default of 0, while a number
    // past 64 bits is held at the limit. Both are logged. A balance stored as a number and not as
    // text is read without a message.
    const StoredCase cases[] = {
        {"written", [] { Prefs::SetString("CoinsOwned", "1234"); }, 1234, false},
        {"empty store", [] {}, 0, false},
        {"letters", [] { Prefs::SetString("CoinsOwned", "12abc"); }, 0, true},
        {"past 64 bits", [] { Prefs::SetString("CoinsOwned", "99999999999999999999"); }, kMax, true},
        {"a number", [] { Prefs::SetInt("CoinsOwned", 55); }, 55, false},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::DeleteAll();
        c.store();
        Prefs::Save();
        // Starting again makes the level read what was saved, not what is still in memory. The log
        // is cleared after it, so the count covers the start of the level alone.
        Relaunch();
        log.lines.clear();
        StartLevel();
        ASSERT_NE(coins(), nullptr);
        EXPECT_EQ(coins()->currencyOwned, c.expected);
        EXPECT_EQ(log.Count({"stored coin balance", "CoinsOwned"}), c.logged ? 1 : 0) << log.All();
        EXPECT_EQ(Prefs::GetString("CoinsOwned"), std::to_string(c.expected)) << "stored back as text";
    }

    // A change written in one launch is there in the next.
    coins()->UpdateCurrency(777, false, false);
    Run(0.1f);
    Relaunch();
    StartLevel();
    // The 55 is the balance left by the last case in the table, so this sum depends on the order
    // of the cases.
    EXPECT_EQ(coins()->currencyOwned, 777 + 55);
}

// The balance as the prefs file on disk holds it (what a kill would leave).
std::string StoredBalance(const std::string& file) {
    nlohmann::json j = nlohmann::json::parse(ReadFile(file), nullptr, false);
    if (j.is_discarded() || !j.contains("strings") || !j["strings"].contains("CoinsOwned")) return "<none>";
    return j["strings"]["CoinsOwned"].get<std::string>();
}

// As the app runs it the writes go to a background writer; what it leaves on disk once
// it is done is what a synchronous save leaves at the end of the frame.
struct CountUpFixture : EconomyFixture {
    // The body shared by two tests, once with writes made directly and once through the background
    // writer. Both must leave the same values on disk.
    void CountUpWrites(bool background);
};

void CountUpFixture::CountUpWrites(bool background) {
    CountUpFixture& f = *this;
    f.StartLevel();
    if (background) Prefs::store()->SetBackgroundWrites(true);
    const std::string file = f.dir.File("prefs.json");
    // With background writes the file may lag behind the frame, so this waits for the writer
    // before reading.
    auto onDisk = [&] {
        if (background) {
            EXPECT_TRUE(Prefs::store()->WaitForWrites());
        }
        return StoredBalance(file);
    };
    // With no coins in the air a change is not held back, and the file has it after one frame. It
    // is also the 100 that the count below starts from.
    f.coins()->UpdateCurrency(100, false, false);
    f.Frame();
    ASSERT_EQ(onDisk(), "100") << "a change with no coins flying is written in its frame";

    // Flights of 0.3 to 1.2 s: credits land over most of a second.
    f.coins()->SpawnCoins2DUI(Vector3(0), 40);
    std::set<std::string> seenOnDisk;
    int64_t seenInMemory = -1;
    bool creditedBeforeTheEnd = false;
    while (f.FlyingCoins() > 0) {
        f.Frame();
        // Collects the different balances seen on disk. With at most one write a second during
        // flights of up to 1.2 s, these are 100, perhaps one value in between, and 180.
        seenOnDisk.insert(onDisk());
        if (f.FlyingCoins() > 0 && f.coins()->currencyOwned > 100) creditedBeforeTheEnd = true;
        seenInMemory = f.coins()->currencyOwned;
    }
    EXPECT_TRUE(creditedBeforeTheEnd) << "the counter counts up while coins land";
    // 40 coins at a multiplier of 2 add 80 to the 100.
    EXPECT_EQ(seenInMemory, 180);
    EXPECT_LE(seenOnDisk.size(), 3u) << "written once at the end (and at most once a second before it)";
    f.Frame();
    EXPECT_EQ(onDisk(), "180") << "written once the last coin landed";

    // A purchase is on disk at the end of its frame even while coins fly.
    f.coins()->SpawnCoins2DUI(Vector3(0), 20);
    f.Frame();
    f.coins()->UpdateCurrency(-30, false, false);
    f.Frame();
    // Compared with the balance in memory and not with a fixed number, so the check holds whether
    // or not a coin has landed meanwhile.
    EXPECT_EQ(onDisk(), std::to_string(f.coins()->currencyOwned));
}

TEST_F(CountUpFixture, ACountUpIsWrittenOnceWhenItsCoinsHaveLandedAndASpendAtOnce) { CountUpWrites(false); }
TEST_F(CountUpFixture, TheSameWritesGoThroughTheBackgroundWriter) { CountUpWrites(true); }

TEST_F(EconomyFixture, TheDefaultBalanceComesFromTheContent) {
    // The content is edited before the level starts, as the default is taken up when the balance
    // is first loaded.
    EditEconomy([](nlohmann::json& j) { j["currency"]["_defaultValue"] = 500; });
    StartLevel();
    EXPECT_EQ(coins()->currencyOwned, 500);
    EXPECT_EQ(Text("Coin Text"), "500");
}

TEST_F(EconomyFixture, SumsPastThe64BitLimitHoldAtItsEnd) {
    Prefs::SetString("CoinsOwned", std::to_string(kMax - 7));
    StartLevel();
    std::vector<int64_t> deltas;
    int obs = CurrencyManager::AddBalanceObserver([&](int64_t, int64_t d, int64_t) { deltas.push_back(d); });
    // Only 7 of the 100 still fit. Observers must hear of 7, so that the changes they add up agree
    // with the balance.
    coins()->UpdateCurrency(100, true, false);
    EXPECT_EQ(coins()->currencyOwned, kMax);
    EXPECT_EQ(deltas, std::vector<int64_t>{7}) << "the line shows what really changed";
    EXPECT_EQ(log.Count({"coin balance would pass the 64-bit limit"}), 1);
    EXPECT_EQ(Text("Coin Text"), "9.22ab");

    coins()->UpdateCurrency(-kMax, false, false);
    coins()->UpdateCurrency(-kMax, false, false);
    coins()->UpdateCurrency(-kMax, false, false);
    // From the maximum, the first loss leads to 0 and the second to -kMax. The third would pass
    // the lower limit, which lies just 1 below -kMax, and is held there.
    EXPECT_EQ(coins()->currencyOwned, std::numeric_limits<int64_t>::min());
    CurrencyManager::RemoveBalanceObserver(obs);

    // A grant of the largest amount: every share doubles, the sum stops at the end.
    coins()->UpdateCurrency(kMax, false, false);
    // The balance is -1 here, because the lower limit lies one further from 0 than the upper one.
    // The change works out as 1 - (-1) = 2 and leaves 1.
    coins()->UpdateCurrency(1 - coins()->currencyOwned, false, false);
    ASSERT_EQ(coins()->currencyOwned, 1);
    // Doubling the shares would come to about twice the limit, so credits landing late in the
    // batch have to be held at the maximum.
    coins()->SpawnCoins2DUI(Vector3(0), kMax);
    Run(1.3f);
    EXPECT_EQ(coins()->currencyOwned, kMax);
    EXPECT_EQ(Prefs::GetString("CoinsOwned"), std::to_string(kMax));
}

TEST_F(EconomyFixture, WorldCoinsBurstInRealTimeThenHomeInGameTime) {
    StartLevel();
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    coins()->SpawnCoins3D(Vector3(0, 1, 2), 3);
    auto movers = FindObjectsOfType<Korvane::Move3DObjectToUI>();
    ASSERT_EQ(movers.size(), 3u);
    // Stops game time right after the spawn. The burst must still finish, while the homing that
    // follows has to wait.
    Time::SetTimeScale(0);
    Run(0.8f);  // the burst (at most 0.75 s) runs on real time
    // The flag turns true when the burst is over and the coin begins to home in on the counter.
    for (auto* m : movers) EXPECT_TRUE(m->_moveTowardsTarget);
    Vector3 held = movers[0]->transform()->position();
    Run(0.5f);
    // Exact equality is meant: with no game time passing, a coin may not move at all.
    EXPECT_EQ(movers[0]->transform()->position(), held) << "homing waits while the game is stopped";
    EXPECT_EQ(coins()->currencyOwned, 0);
    Time::SetTimeScale(1);
    Run(2.0f);
    EXPECT_EQ(coins()->currencyOwned, 6);
    // The pointers can still be read because coins go back to the pool switched off and are not
    // destroyed.
    for (auto* m : movers) EXPECT_FALSE(m->gameObject()->activeSelf()) << "back in the pool";
}

TEST_F(EconomyFixture, AWorldCoinWithoutBurstCallsBackOnItsFirstHomingFrame) {
    StartLevel();
    Camera* cam = Camera::main();
    GameObject* go = GameObject::Create("Loose Coin");
    auto* mover = go->AddComponent<Korvane::Move3DObjectToUI>();
    Vector3 dest = cam->ScreenToWorldPoint(Vector3(300, 400, 50));
    // Placed 0.05 units from the world point 50 deep under screen point (300, 400), close enough
    // to arrive with the first homing step.
    go->transform()->SetPosition(dest + Vector3(0.05f, 0, 0));
    int calls = 0;
    // Passing false skips the burst, so homing is switched on before a frame has run.
    mover->SetTarget(Vector3(300, 400, 0), false, cam, [&] { ++calls; });
    EXPECT_TRUE(mover->_moveTowardsTarget);
    Frame();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(mover->_moveTowardsTarget);
    // More frames at the destination must not call back again, as that would credit the same coin
    // twice.
    Frame(5);
    EXPECT_EQ(calls, 1) << "once per SetTarget";
}
