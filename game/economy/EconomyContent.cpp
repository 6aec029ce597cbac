/*
 * Turns the economy JSON into an EconomyConfig, section by section, checking key names, ranges and
 * the rules that tie fields together. One ContentReader carries the error state through all the
 * helpers, and checks that build on earlier reads ask r.ok() first. Values collect in a local
 * config that reaches the result only if the whole text was accepted. Loading from the content
 * folders adds just the file read in front of the same parser.
 */
#include "game/economy/EconomyContent.h"

#include <algorithm>
#include <set>

#include "engine/core/Resources.h"
#include "game/core/ContentReader.h"

using nlohmann::json;

namespace {

void ReadDurations(ContentReader& r, const json& s, const std::string& place, const char* minKey, const char* maxKey,
                   float& lo, float& hi) {
    lo = r.Float(s, place, minKey, std::nullopt, 0, 60);
    hi = r.Float(s, place, maxKey, std::nullopt, 0, 60);
    // The order is compared only if the reads so far succeeded, since lo and hi mean nothing after
    // a failed one. Equal ends are accepted: 0.3 with 0.3 passes, 0.6 with 0.3 is reported at
    // minKey.
    if (r.ok() && lo > hi) r.Fail(ContentReader::Join(place, minKey), std::string("must not exceed ") + maxKey);
}

// Reads one entry of playerPrefList. If the entry has the wrong shape, the default record goes
// back to the caller, whose loop stops once r.ok() is false.
PlayerPrefData ReadUpgrade(ContentReader& r, const json& obj, const std::string& place) {
    PlayerPrefData d;
    if (!r.ExpectObject(obj, place,
                        {"prefKey", "prefDefaultValue", "prefDefaultCost", "upgradeCostIncrement",
                         "upgradeCostIncrementPercent", "upgradeValueIncrement", "upgradeValueIncementRandomMax",
                         "upgradeValueLimit"}))
        return d;
    d.prefKey = r.String(obj, place, "prefKey", std::nullopt, false);
    // The whole-number fields get a lower bound of 0 and no upper bound from here; only the
    // percentage has a ceiling, 1000.
    d.prefDefaultValue = r.Int(obj, place, "prefDefaultValue", std::nullopt, 0);
    d.prefDefaultCost = r.Int(obj, place, "prefDefaultCost", std::nullopt, 0);
    d.upgradeCostIncrement = r.Int(obj, place, "upgradeCostIncrement", std::nullopt, 0);
    d.upgradeCostIncrementPercent = r.Float(obj, place, "upgradeCostIncrementPercent", std::nullopt, 0, 1000);
    d.upgradeValueIncrement = r.Int(obj, place, "upgradeValueIncrement", std::nullopt, 0);
    d.upgradeValueIncementRandomMax = r.Int(obj, place, "upgradeValueIncementRandomMax", std::nullopt, 0);
    d.upgradeValueLimit = r.Int(obj, place, "upgradeValueLimit", std::nullopt, 0);
    return d;
}

EconomyConfig::ButtonValues ReadButton(ContentReader& r, const json& s, const std::string& place) {
    EconomyConfig::ButtonValues b;
    b.title = r.String(s, place, "title", std::nullopt);
    // The one button field with a fallback: an absent suffix becomes empty text.
    b.levelSuffix = r.String(s, place, "levelSuffix", std::string());
    b.showLevel = r.Bool(s, place, "showLevel", std::nullopt);
    return b;
}
}  // namespace

EconomyConfigResult ParseEconomyConfig(const std::string& text, const std::string& file) {
    EconomyConfigResult out;
    EconomyConfig c;
    ContentReader r(text, file);
    // Sections are read only when the text and its top-level keys were accepted; otherwise control
    // drops straight to the error hand-over at the end.
    if (r.ok() && r.ExpectObject(r.root(), "", {"currency", "counter", "coin2D", "coin3D", "shop"})) {
        {
            const json& s = r.Section(r.root(), "", "currency",
                                    {"KEY_CURRENCY_OWNED", "_defaultValue", "_max2DObjectCount", "_max3DObjectCount"});
            c.currency.key = r.String(s, "currency", "KEY_CURRENCY_OWNED", std::nullopt, false);
            // Fetched as raw JSON because the balance is 64 bits wide, unlike the int fields that
            // go through r.Int.
            if (const json* v = r.Member(s, "currency", "_defaultValue", true)) {
                // The JSON library keeps 5.0 as a floating-point number, so it is refused here
                // although its value is whole.
                if (v->is_number_integer())
                    c.currency.defaultValue = v->get<int64_t>();
                else if (r.ok())
                    r.Fail("currency._defaultValue", "must be a whole number within the 64-bit range");
            }
            c.currency.max2DObjectCount = r.Int(s, "currency", "_max2DObjectCount", std::nullopt, 0, 500);
            c.currency.max3DObjectCount = r.Int(s, "currency", "_max3DObjectCount", std::nullopt, 0, 500);
        }
        {
            const json& s =
                r.Section(r.root(), "", "counter", {"position", "fontSize", "textColor", "panelColor", "iconColor"});
            c.counter.position = r.Vec2(s, "counter", "position", std::nullopt);
            c.counter.fontSize = r.Float(s, "counter", "fontSize", std::nullopt, 8, 300);
            c.counter.textColor = r.Colour(s, "counter", "textColor", std::nullopt);
            c.counter.panelColor = r.Colour(s, "counter", "panelColor", std::nullopt);
            c.counter.iconColor = r.Colour(s, "counter", "iconColor", std::nullopt);
        }
        {
            const json& s = r.Section(r.root(), "", "coin2D",
                                    {"size", "color", "_burstSpeedMin", "_burstSpeedMax", "_moveSpeedMin", "_moveSpeedMax"});
            c.coin2D.size = r.Float(s, "coin2D", "size", std::nullopt, 1, 1000);
            c.coin2D.color = r.Colour(s, "coin2D", "color", std::nullopt);
            ReadDurations(r, s, "coin2D", "_burstSpeedMin", "_burstSpeedMax", c.coin2D.burstSpeedMin,
                          c.coin2D.burstSpeedMax);
            ReadDurations(r, s, "coin2D", "_moveSpeedMin", "_moveSpeedMax", c.coin2D.moveSpeedMin, c.coin2D.moveSpeedMax);
        }
        {
            const json& s = r.Section(r.root(), "", "coin3D", {"radius", "color", "_speed"});
            c.coin3D.radius = r.Float(s, "coin3D", "radius", std::nullopt, 0.01, 100);
            c.coin3D.color = r.Colour(s, "coin3D", "color", std::nullopt);
            // The lower bound lies above zero, so a coin with a speed of 0 is not accepted.
            c.coin3D.speed = r.Float(s, "coin3D", "_speed", std::nullopt, 0.01, 100000);
        }
        {
            const json& s = r.Section(r.root(), "", "shop",
                                    {"ropePrefIndex", "movePrefIndex", "playerPrefList", "ropeButton", "movesButton",
                                     "positionY", "buttonColor", "textColor", "disablerColor"});
            auto& sh = c.shop;
            // A fresh config already holds the two built-in upgrades; without this the file's
            // entries would be appended to them.
            sh.playerPrefList.clear();
            if (const json* list = r.Member(s, "shop", "playerPrefList", true)) {
                if (!list->is_array() || list->empty()) {
                    r.Fail("shop.playerPrefList", "must be a list of at least one upgrade");
                } else {
                    std::set<std::string> keys;
                    // Ends at the first faulty entry, so the list may be shorter than the file's
                    // when an error is set.
                    for (size_t i = 0; i < list->size() && r.ok(); ++i) {
                        std::string place = ContentReader::Index("shop.playerPrefList", i);
                        sh.playerPrefList.push_back(ReadUpgrade(r, (*list)[i], place));
                        // insert reports false for a key already seen, so the fault is placed at
                        // the later entry: "RopeLength" at 0 and again at 1 is reported for index
                        // 1.
                        if (r.ok() && !keys.insert(sh.playerPrefList.back().prefKey).second)
                            r.Fail(place + ".prefKey", "repeats the key \"" + sh.playerPrefList.back().prefKey + "\"");
                    }
                }
            }
            // An empty list gives -1, and the max below then keeps the allowed range at 0 to 0
            // instead of turning it upside down. Two upgrades give 1, so either index may be 0 or
            // 1.
            int last = static_cast<int>(sh.playerPrefList.size()) - 1;
            sh.ropePrefIndex = r.Int(s, "shop", "ropePrefIndex", std::nullopt, 0, std::max(last, 0));
            sh.movePrefIndex = r.Int(s, "shop", "movePrefIndex", std::nullopt, 0, std::max(last, 0));
            // With a single upgrade both indices can only be 0 and this fails, so an accepted file
            // has at least two upgrades.
            if (r.ok() && sh.ropePrefIndex == sh.movePrefIndex)
                r.Fail("shop.movePrefIndex", "must name another upgrade than ropePrefIndex");
            const json& rope = r.Section(s, "shop", "ropeButton", {"title", "levelSuffix", "showLevel"});
            sh.ropeButton = ReadButton(r, rope, "shop.ropeButton");
            const json& moves = r.Section(s, "shop", "movesButton", {"title", "levelSuffix", "showLevel"});
            sh.movesButton = ReadButton(r, moves, "shop.movesButton");
            sh.positionY = r.Float(s, "shop", "positionY", std::nullopt, 0, 1920);
            sh.buttonColor = r.Colour(s, "shop", "buttonColor", std::nullopt);
            sh.textColor = r.Colour(s, "shop", "textColor", std::nullopt);
            sh.disablerColor = r.Colour(s, "shop", "disablerColor", std::nullopt);
        }
    }
    // After a fault c may be half filled. out.value has held the built-in values since it was
    // created, so leaving it untouched is enough.
    out.error = r.error();
    if (out.error.empty()) out.value = c;  // otherwise the built-in values, whole
    return out;
}

EconomyConfigResult LoadEconomyConfig() {
    auto text = Resources::ReadText(kEconomyConfigFile);
    // Callers still get a complete config when the file cannot be read, together with the reason
    // from Resources.
    if (!text) return {EconomyConfig{}, text.error};
    // Parse errors are reported under the path that came back with the text, not under the bare
    // file name constant.
    return ParseEconomyConfig(*text.text, text.path);
}
