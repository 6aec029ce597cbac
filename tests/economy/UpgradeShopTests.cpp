// The upgrade shop in the real scene: stored values and costs, purchases through the
// real buttons, the blocking overlay, "Max Out" and the tutorial's fixed rope.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "game/economy/EconomyContent.h"
#include "tests/economy/EconomyTestSupport.h"
#include "game/core/LevelRecords.h"

namespace {
// One row of the cost table: a current cost, its growth factor and the cost expected after one
// purchase. The step is cost times factor, cut to a whole number and held between 100 and 1000,
// and is then added to the cost.
struct RopeRow {
    int cost;
    float factor;
    int next;
};
}  // namespace

TEST(UpgradeShopCost, TheRopeCostStepStaysBetween100And1000) {
    // The last rows cover the edges. A factor of 0 still adds the least step, and 100 x 50 is
    // 5000, held at 1000, which gives 1100. Near INT_MAX the sum is held at INT_MAX instead of
    // wrapping, and a NaN factor counts as the least step, so 300 becomes 400.
    const RopeRow rows[] = {
        {200, 0.3f, 300},    // 60 raised to 100
        {2000, 0.3f, 2600},  // 600
        {5000, 0.3f, 6000},  // 1500 held at 1000
        {100, 0.0f, 200},    {100, 50.0f, 1100},
        {999, 0.5f, 1498},   // 499.5 truncated
        {INT_MAX - 50, 0.3f, INT_MAX},
        {300, std::nanf(""), 400},
    };
    for (const RopeRow& r : rows) EXPECT_EQ(UpgradeShop::NextRopeCost(r.cost, r.factor), r.next) << r.cost << " x " << r.factor;
}

// Tests store the balance and any upgrade values first and start the level afterwards, since the
// shop and the currency manager take them up as the level starts.
class Shop : public EconomyFixture {
protected:
    // The level with the opening transition gone: it takes presses while it covers.
    void StartShop(int moves = 3) {
        // StartLevel also marks the tutorial as completed; without that the rope would be fixed at
        // 20 and the panel hidden.
        StartLevel(moves);
        Run(0.6f);
    }
    // Goes by a lookup of the object's name, so a name that matches nothing in the scene reads as
    // hidden. Names in the EXPECT_FALSE checks have to follow the scene's exactly.
    bool Shown(const std::string& name) { return Active(name); }
    // Writes the stored balance only, as decimal text that can hold a full int64_t. Call it before
    // the level starts; to change the balance of a running level, go through UpdateCurrency.
    void Give(int64_t n) { Prefs::SetString("CoinsOwned", std::to_string(n)); }
    // Follows gm() without a null check, so it may be used only once the level is running.
    Upgraded_Data* upgraded() { return gm()->skillData->upgradeData.get(); }
};

TEST_F(Shop, FirstRunStoresEveryDefaultAndShowsThem) {
    StartShop();
    ASSERT_NE(shop(), nullptr);
    // The fallback of -1 tells a key that was never written from a stored 0, which matters for
    // ExtraMoves, whose default is 0.
    EXPECT_EQ(Prefs::GetInt("RopeLength", -1), 20);
    EXPECT_EQ(Prefs::GetInt("RopeLength Cost", -1), 100);
    EXPECT_EQ(Prefs::GetInt("ExtraMoves", -1), 0);
    EXPECT_EQ(Prefs::GetInt("ExtraMoves Cost", -1), 50);
    EXPECT_TRUE(Shown("Upgrade Shop"));
    EXPECT_EQ(Text("Rope Upgrade Cost"), "100");
    EXPECT_EQ(Text("Rope Upgrade Level"), "20 m");
    EXPECT_EQ(Text("Moves Upgrade Cost"), "50");
    EXPECT_EQ(Text("Rope Text"), "20m Rope");
    EXPECT_EQ(upgraded()->ropeLength, 20.0f);
    EXPECT_TRUE(Shown("Rope Upgrade Disabler")) << "no coins yet";
    EXPECT_TRUE(Shown("Moves Upgrade Disabler"));
    EXPECT_FALSE(Click("UpgradeRopeButton")) << "the overlay takes the press";
    EXPECT_FALSE(Click("BuyMovesButton"));
    // The unchanged cost shows that the covered press did not reach the purchase.
    EXPECT_EQ(Prefs::GetInt("RopeLength Cost"), 100);
}

TEST_F(Shop, ADamagedStoredValueFallsBackToTheDefault) {
    // Two kinds of damage: a number out of range, and text under a key that is read as a whole
    // number. Each must be logged once and the default written back, so the plain reads below find
    // 20 and 100.
    Prefs::SetInt("RopeLength", -3);
    Prefs::SetString("RopeLength Cost", "lots");
    StartShop();
    EXPECT_EQ(Prefs::GetInt("RopeLength"), 20);
    EXPECT_EQ(Prefs::GetInt("RopeLength Cost"), 100);
    EXPECT_EQ(log.Count({"RopeLength", "negative"}), 1);
    EXPECT_EQ(log.Count({"RopeLength Cost", "text"}), 1);
}

// Limit 60, step 2, extra 0 or 1: the last purchase, from 59, can reach 62.
TEST_F(Shop, AHandEditedRopeLengthIsHeldToWhatUpgradesReach) {
    // 61 and 62 lie past the limit of 60 but are kept, because a purchase from 59 adds 2 or 3. 63
    // is the first length no purchase can give, so it comes down to 62, as does the largest int.
    const std::pair<int, int> rows[] = {{2147483647, 62}, {63, 62}, {62, 62}, {61, 61}, {20, 20}};
    for (auto [stored, shown] : rows) {
        SCOPED_TRACE(stored);
        Prefs::DeleteAll();
        Prefs::SetInt("RopeLength", stored);
        // Relaunch drops the store in memory and opens the file again, so the edited length is
        // written out first.
        Prefs::Save();
        Relaunch();
        // The capture runs through the whole test, so it is emptied here to make the count below
        // belong to this row alone.
        log.lines.clear();
        StartShop();
        EXPECT_EQ(Text("Rope Text"), std::to_string(shown) + "m Rope");
        EXPECT_EQ(upgraded()->ropeLength, static_cast<float>(shown));
        EXPECT_EQ(Prefs::GetInt("RopeLength"), shown);
        // A length that is kept must pass silently; only one that was lowered is reported, and
        // just once.
        EXPECT_EQ(log.Count({"stored rope length", "RopeLength"}), stored == shown ? 0 : 1) << log.All();
    }
}

TEST_F(Shop, BuyingTheRopePaysRaisesCostAndLengthAndRefreshesItsButton) {
    Give(1000);
    StartShop();
    EXPECT_FALSE(Shown("Rope Upgrade Disabler"));
    ASSERT_TRUE(Click("UpgradeRopeButton"));
    EXPECT_EQ(coins()->currencyOwned, 900);
    EXPECT_EQ(Prefs::GetString("CoinsOwned"), "900");
    // Spending must not count against the coins earned in the level, so this stays at 0 and does
    // not become -100.
    EXPECT_EQ(coins()->currencyEarnedThisLevel, 0);
    EXPECT_EQ(Prefs::GetInt("RopeLength Cost"), 200) << "0.3 x 100 raised to the least step";
    // The step has a random part, so the length is read back once and the labels and upgrade data
    // are compared with that value.
    int length = Prefs::GetInt("RopeLength");
    EXPECT_TRUE(length == 22 || length == 23) << length;  // step 2 plus 0 or 1
    EXPECT_EQ(upgraded()->ropeLength, static_cast<float>(length));
    EXPECT_EQ(Text("Rope Upgrade Cost"), "200");
    EXPECT_EQ(Text("Rope Upgrade Level"), std::to_string(length) + " m");
    EXPECT_EQ(Text("Rope Text"), std::to_string(length) + "m Rope");
    EXPECT_TRUE(Tween::IsTweening(GameObject::Find("Rope Upgrade")->transform())) << "the button punches";
    // 0.6 seconds is 36 frames, enough for the punch to end. The scale must then be back at
    // exactly 1, or repeated purchases would leave the button misshapen.
    Run(0.6f);
    EXPECT_EQ(GameObject::Find("Rope Upgrade")->transform()->localScale(), Vector3(1));

    // Spending down to 0 dims the moves button by the next frame, and a press that
    // lands anyway buys nothing: the purchase checks the balance again.
    coins()->UpdateCurrency(-900, false, false);
    Frame();
    EXPECT_TRUE(Shown("Moves Upgrade Disabler"));
    EXPECT_FALSE(Click("BuyMovesButton"));
    // Calls the purchase directly, past the overlay that stopped the click, to reach its own
    // balance check.
    shop()->BuyMoves();
    EXPECT_EQ(coins()->currencyOwned, 0);
    EXPECT_EQ(Prefs::GetInt("ExtraMoves Cost"), 50);
}

// A button shows at every frame whether a press would buy, whatever moved the balance:
// coins won in the level, or a purchase of the other upgrade.
TEST_F(Shop, ButtonsFollowTheBalanceEveryFrame) {
    // A starting balance, something that changes it, and whether each button should then be lit.
    // Both upgrades begin at their default costs, 100 for the rope and 50 for a move.
    struct Case {
        const char* name;
        int64_t start;
        std::function<void()> act;
        bool ropeLit, movesLit;
    };
    // 90 + 12 = 102 pays for either upgrade. 197 - 100 = 97 pays for a move but not for the rope.
    // 140 - 100 = 40 pays for neither, as a move costs 50 and the rope has risen to 200. An ASSERT
    // inside a lambda leaves only that lambda, so the checks in the loop still run after a failed
    // press.
    const Case cases[] = {
        {"coins won during the level", 90, [&] { coins()->UpdateCurrency(12, true, false); }, true, true},
        {"a move bought leaves too little for either", 105, [&] { ASSERT_TRUE(Click("BuyMovesButton")); }, false,
         false},  // 55 coins: the rope costs 100, the next move 75
        {"coins spent elsewhere", 197, [&] { coins()->UpdateCurrency(-100, false, false); }, false, true},
        {"a rope bought leaves too little for a move", 140, [&] { ASSERT_TRUE(Click("UpgradeRopeButton")); }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty preferences, since the costs raised by a purchase in one
        // case would shift the sums of the next.
        Prefs::DeleteAll();
        CompleteTutorial();
        Give(c.start);
        Relaunch();
        StartShop();
        c.act();
        // One frame is all the buttons get to catch up with the new balance.
        Frame();
        const int64_t balance = coins()->currencyOwned;
        EXPECT_EQ(!Shown("Rope Upgrade Disabler"), c.ropeLit) << balance << " coins, rope costs "
                                                               << Prefs::GetInt("RopeLength Cost");
        EXPECT_EQ(!Shown("Moves Upgrade Disabler"), c.movesLit) << balance << " coins, a move costs "
                                                                 << Prefs::GetInt("ExtraMoves Cost");
        // What the button shows is what a press does.
        const int64_t before = coins()->currencyOwned;
        // The result of the click is not used; a changed balance is what proves a purchase. Only
        // the rope button is pressed, so only ropeLit is checked.
        Click("UpgradeRopeButton");
        EXPECT_EQ(coins()->currencyOwned != before, c.ropeLit);
    }
}

TEST_F(Shop, TheRopeMaxesOutAtAndPastItsLimit) {
    struct Case {
        const char* name;
        int stored;
        int64_t coins;
        bool buy;
    };
    // One case starts at the limit and the other crosses it by a purchase, from 59 to 61 or 62. In
    // both, thousands of coins remain, so the dimmed button can only come from the limit and not
    // from a lack of money.
    const Case cases[] = {{"stored at the limit", 60, 5000, false}, {"bought past the limit", 59, 5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::DeleteAll();
        CompleteTutorial();
        Prefs::SetInt("RopeLength", c.stored);
        // Differs from the default of 100, so the price label also shows that the stored cost is
        // the one in use.
        Prefs::SetInt("RopeLength Cost", 500);
        Give(c.coins);
        Relaunch();
        StartShop();
        if (c.buy) {
            EXPECT_EQ(Text("Rope Upgrade Cost"), "500");
            ASSERT_TRUE(Click("UpgradeRopeButton"));
            int v = Prefs::GetInt("RopeLength");
            EXPECT_TRUE(v == 61 || v == 62) << "the step is kept whole: " << v;
            EXPECT_EQ(upgraded()->ropeLength, static_cast<float>(v));
        }
        // A state, not a price: the coin and cost give way to it.
        EXPECT_EQ(Text("Rope Upgrade Max"), "Max Out");
        EXPECT_TRUE(Shown("Rope Upgrade Max"));
        EXPECT_FALSE(Shown("Rope Upgrade Price"));
        EXPECT_TRUE(Shown("Rope Upgrade Disabler")) << "even with coins to spare";
        // The state reads at full strength: drawn after the disabler's dimming plate.
        Transform* maxOut = GameObject::Find("Rope Upgrade Max")->transform();
        Transform* disabler = GameObject::Find("Rope Upgrade Disabler")->transform();
        // Sibling order says which is drawn later only among children of one parent, so the
        // parents are compared first.
        EXPECT_TRUE(maxOut->parent() == disabler->parent() && maxOut->GetSiblingIndex() > disabler->GetSiblingIndex())
            << "\"Max Out\" lies under the dimming plate";
        int64_t before = coins()->currencyOwned;
        EXPECT_FALSE(Click("UpgradeRopeButton"));
        EXPECT_EQ(coins()->currencyOwned, before);
    }
}

TEST_F(Shop, ABoughtMoveAddsOneDrawingAtOnce) {
    Give(120);
    StartShop(3);
    EXPECT_EQ(Text("Moves Text"), "3 Left");
    // Raised by hand and without the matching destroy event, so the rope counts as still in play
    // and drawing stays blocked until the purchase.
    Game_Events::onRopeDrawnEvent.Invoke();  // a rope is in play
    ASSERT_FALSE(gm()->allowRopeDraw);
    EXPECT_EQ(Text("Moves Text"), "2 Left");

    ASSERT_TRUE(Click("BuyMovesButton"));
    // The limit goes from 3 to 4 with one drawing used, so 3 are left. The price of 50 takes the
    // balance from 120 to 70.
    EXPECT_EQ(gm()->skillData->drawMoveLimit, 4);
    EXPECT_TRUE(gm()->allowRopeDraw) << "the next drawing may start at once";
    EXPECT_EQ(Text("Moves Text"), "3 Left");
    EXPECT_EQ(coins()->currencyOwned, 70);
    EXPECT_EQ(Prefs::GetInt("ExtraMoves Cost"), 75);
    EXPECT_EQ(Prefs::GetInt("ExtraMoves"), 0) << "bought and used at once";
    EXPECT_EQ(upgraded()->movesOwned, 0);

    EXPECT_TRUE(Shown("Moves Upgrade Disabler")) << "70 coins do not pay for 75";
    EXPECT_FALSE(Click("BuyMovesButton"));
    EXPECT_EQ(gm()->skillData->drawMoveLimit, 4);
}

TEST_F(Shop, TheTutorialFixesTheRopeAt20AndHidesThePanel) {
    // 40 is unlike the fixed 20, so a length taken from the preferences would show up in the
    // checks below.
    Prefs::SetInt("RopeLength", 40);
    Give(1000);
    // StartShop is not used here because it completes the tutorial; with that preference unset the
    // game opens level -1.
    WriteLevel(-1, LevelJson(1, 1, 3, 0, 0, Prisoners(1)));
    LoadAndStart();
    ASSERT_EQ(gm()->levelTemplatePath, "Levels/Level -1");
    EXPECT_EQ(upgraded()->ropeLength, 20.0f);
    EXPECT_FALSE(Shown("Upgrade Shop"));
    EXPECT_EQ(Text("Rope Text"), "20m Rope");
    EXPECT_EQ(Prefs::GetInt("RopeLength"), 40) << "the stored length is kept for later";
}

TEST_F(Shop, ABrokenEconomyFileIsNamedAndTheBuiltInValuesServe) {
    // Valid JSON that lacks required fields. It is the parse that fails, and the built-in values
    // then replace the whole file while the stored balance is still honoured.
    WriteFile(ContentDir() + "/Economy.json", R"({"currency": {"KEY_CURRENCY_OWNED": "CoinsOwned"}})");
    Give(300);
    StartShop();
    EXPECT_EQ(log.Count({"Economy.json", "currency._defaultValue", "missing", "built-in"}), 1) << log.All();
    EXPECT_EQ(coins()->currencyOwned, 300);
    EXPECT_EQ(Text("Rope Upgrade Cost"), "100");
    ASSERT_TRUE(Click("UpgradeRopeButton"));
    EXPECT_EQ(coins()->currencyOwned, 200);

    struct Bad {
        const char* edit;
        const char* place;
    };
    const std::string shipped = ReadFile(ROUNDUP_SOURCE_DIR "/content/Economy.json");
    // The shipped text has to parse without a fault, otherwise the errors below could come from
    // the file and not from the edits.
    ASSERT_EQ(ParseEconomyConfig(shipped, "Economy.json").error, "");
    // Parses the shipped text anew on each call, so edits never add up. The checks look for the
    // field's path or a key word inside the message and leave the rest of its wording open.
    auto broken = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json j = nlohmann::json::parse(shipped);
        edit(j);
        return ParseEconomyConfig(j.dump(), "Economy.json").error;
    };
    EXPECT_NE(broken([](auto& j) { j["shop"]["movePrefIndex"] = 0; }).find("shop.movePrefIndex"), std::string::npos);
    EXPECT_NE(broken([](auto& j) { j["shop"]["ropePrefIndex"] = 5; }).find("shop.ropePrefIndex"), std::string::npos);
    EXPECT_NE(broken([](auto& j) { j["shop"]["playerPrefList"][1]["prefKey"] = "RopeLength"; }).find("repeats"),
              std::string::npos);
    EXPECT_NE(broken([](auto& j) { j["shop"]["playerPrefList"][0]["upgradeValueIncementRandomMax"] = -1; })
                  .find("playerPrefList[0].upgradeValueIncementRandomMax"),
              std::string::npos);
    EXPECT_NE(broken([](auto& j) { j["coin2D"]["_moveSpeedMin"] = 2; }).find("coin2D._moveSpeedMin"),
              std::string::npos);
    EXPECT_NE(broken([](auto& j) { j["currency"]["_defaultValue"] = "lots"; }).find("currency._defaultValue"),
              std::string::npos);
}
