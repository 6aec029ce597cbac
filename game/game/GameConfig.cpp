/*
 * Reads the gameplay JSON into a GameConfig, driven by a table rather than by code for each value.
 * Table lists the top-level members, and each row pairs a key name with a function that reads the
 * value and stores it in the right member. ParseGameConfig uses the same rows twice: first for the
 * names that may appear, then to read the values. Faults gather in the ContentReader, whose error
 * is returned beside the config. The value may be only partly filled when there is an error, so
 * callers must look at the error first.
 */
#include "game/game/GameConfig.h"

#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "game/game/LevelTemplates.h"

#include "engine/core/Resources.h"
#include "game/core/ContentReader.h"

using nlohmann::json;

namespace {
// One key of a section: its name (the known-key check) and how its value is read into
// the config. A new tuning value is a member in GameConfig.h and one row below.
struct Key {
    // Held as a bare pointer, so it must outlive the table; the rows use string literals.
    const char* name;
    // The place is the name of the enclosing section, handed to the reader along with the key.
    std::function<void(ContentReader&, const json& section, const std::string& place, GameConfig&)> read;
};

// A member of the file's top level: a section of keys, or a value read whole.
struct TopLevel {
    const char* name;
    // Left empty when whole is set, because the keys are then not looked at.
    std::vector<Key> keys;
    // For a member that is not an object of named keys, such as the levels list. It fetches its
    // own member from the root and does its own checks.
    void (*whole)(ContentReader&, GameConfig&) = nullptr;
};

// Rows for values that live in S, the part of GameConfig that `part` picks out.
template <class S>
struct In {
    // Takes the whole config and returns a reference to the part, so that a row built once can
    // write into whichever config is being parsed.
    S& (*part)(GameConfig&);

    // Joins a key name, a member pointer and a read function into one table row. T follows from
    // the member pointer, so the helpers below differ only in which reader call they wrap. For
    // example, the fieldOfView row of kCamera ends up assigning c.camera.fieldOfView.
    template <class T, class ReadFn>
    Key Row(const char* key, T S::*member, ReadFn read) const {
        // Everything is captured by value, including a copy of part, so the stored function does
        // not depend on this object or on the arguments of the call that built it.
        return {key, [part = part, member, key, read](ContentReader& r, const json& s, const std::string& place,
                                                       GameConfig& c) { part(c).*member = read(r, s, place, key); }};
    }
    // A fallback of nullopt means that the row offers the reader no substitute value. Without
    // explicit bounds the whole int range is passed.
    Key Int(const char* key, int S::*m, std::optional<int> fallback,
            long long min = std::numeric_limits<int>::min(), long long max = std::numeric_limits<int>::max()) const {
        // Captured by copy because this runs long after Int has returned, when the file is parsed.
        return Row(key, m, [=](ContentReader& r, const json& s, const std::string& p, const char* k) {
            return r.Int(s, p, k, fallback, min, max);
        });
    }
    // Takes no fallback, and both bounds must be given, so each float row states its range in the
    // table.
    Key Float(const char* key, float S::*m, double min, double max) const {
        return Row(key, m, [=](ContentReader& r, const json& s, const std::string& p, const char* k) {
            return r.Float(s, p, k, std::nullopt, min, max);
        });
    }
    Key Bool(const char* key, bool S::*m, std::optional<bool> fallback) const {
        return Row(key, m, [=](ContentReader& r, const json& s, const std::string& p, const char* k) {
            return r.Bool(s, p, k, fallback);
        });
    }
    // Empty text is accepted unless a row says otherwise. Button captions and the tutorial key
    // pass false.
    Key String(const char* key, std::string S::*m, std::optional<std::string> fallback, bool allowEmpty = true) const {
        return Row(key, m, [=](ContentReader& r, const json& s, const std::string& p, const char* k) {
            return r.String(s, p, k, fallback, allowEmpty);
        });
    }
    // Colours and vectors have neither fallback nor range; the reader call alone decides what is
    // valid.
    Key Colour(const char* key, Color S::*m) const {
        return Row(key, m, [](ContentReader& r, const json& s, const std::string& p, const char* k) {
            return r.Colour(s, p, k, std::nullopt);
        });
    }
    Key Vec2(const char* key, Vector2 S::*m) const {
        return Row(key, m, [](ContentReader& r, const json& s, const std::string& p, const char* k) {
            return r.Vec2(s, p, k, std::nullopt);
        });
    }
    Key Vec3(const char* key, Vector3 S::*m) const {
        return Row(key, m, [](ContentReader& r, const json& s, const std::string& p, const char* k) {
            return r.Vec3(s, p, k, std::nullopt);
        });
    }
};

// One constant per part of the config, used as a prefix in the table. The explicit auto& is
// needed: without it the lambda would return a copy of the part and would not convert to the
// function pointer in In.
constexpr In<GameConfig::GameManagerValues> kGameManager{[](GameConfig& c) -> auto& { return c.gameManager; }};
constexpr In<GameConfig::LevelManagerValues> kLevelManager{[](GameConfig& c) -> auto& { return c.levelManager; }};
constexpr In<GameConfig::SkillValues> kSkills{[](GameConfig& c) -> auto& { return c.skills; }};
// For values that are direct members of GameConfig. The multiplier and the tutorial key have
// sections of their own in the file but no struct of their own in the config.
constexpr In<GameConfig> kTop{[](GameConfig& c) -> auto& { return c; }};
constexpr In<GameConfig::EnvironmentValues> kEnvironment{[](GameConfig& c) -> auto& { return c.environment; }};
constexpr In<GameConfig::CameraValues> kCamera{[](GameConfig& c) -> auto& { return c.camera; }};
constexpr In<GameConfig::HudValues> kHud{[](GameConfig& c) -> auto& { return c.hud; }};
constexpr In<GameConfig::GaugeValues> kGauge{[](GameConfig& c) -> auto& { return c.ropeGauge; }};
constexpr In<GameConfig::BossTitleValues> kBossTitle{[](GameConfig& c) -> auto& { return c.bossTitle; }};
constexpr In<GameConfig::EndScreenValues> kEnd{[](GameConfig& c) -> auto& { return c.endScreens; }};
constexpr In<GameConfig::TransitionValues> kTransition{[](GameConfig& c) -> auto& { return c.transition; }};
constexpr In<GameConfig::LoaderValues> kLoader{[](GameConfig& c) -> auto& { return c.sceneLoader; }};
constexpr In<GameConfig::ErrorPanelValues> kErrorPanel{[](GameConfig& c) -> auto& { return c.contentError; }};

void ReadLevels(ContentReader& r, GameConfig& c) {
    const json* lv = r.Member(r.root(), "", "levels", true);
    if (!lv) return;
    // An empty list is refused as well as a wrong type, since record 0 must exist.
    if (!lv->is_array() || lv->empty()) {
        r.Fail("levels", "must be a list of at least one level record (record 0 is read at start)");
        return;
    }
    // Stops after the first record with a fault, so levels can hold fewer records than the file
    // lists when an error is returned.
    for (size_t i = 0; i < lv->size() && r.ok(); ++i)
        c.levels.push_back(ReadLevelRecord(r, (*lv)[i], ContentReader::Index("levels", i)));
}

void ReadGrounds(ContentReader& r, const json& s, const std::string& place, GameConfig& c) {
    const json* g = r.Member(s, place, "grounds", true);
    if (!g) return;
    // Two is the minimum, because the random choice of ground is between the first two entries.
    // Further entries are accepted and read in the same way.
    if (!g->is_array() || g->size() < 2) {
        r.Fail(ContentReader::Join(place, "grounds"), "must list two ground variants");
        return;
    }
    for (size_t i = 0; i < g->size() && r.ok(); ++i) {
        const std::string at = ContentReader::Index(ContentReader::Join(place, "grounds"), i);
        // Names the keys an entry may have. An entry that fails this check ends the loop before
        // its values are read.
        if (!r.ExpectObject((*g)[i], at, {"name", "color"})) break;
        c.environment.grounds.push_back(
            {r.String((*g)[i], at, "name", std::nullopt, false), r.Colour((*g)[i], at, "color", std::nullopt)});
    }
}

void ReadTransitionType(ContentReader& r, const json& s, const std::string& place, GameConfig& c) {
    const std::string type = r.String(s, place, "type", std::nullopt);
    // The ok test keeps an earlier fault from being followed by a misleading complaint about the
    // type.
    if (r.ok() && type != "Fade" && type != "Zoom")
        r.Fail(ContentReader::Join(place, "type"), "must be \"Fade\" or \"Zoom\" (it is \"" + type + "\")");
    // Zoom is stored as 1 and any other text as 0, so a rejected value also leaves 0 here, along
    // with the error.
    c.transition.type = type == "Zoom" ? 1 : 0;
}

// Every member of Gameplay.json, in the order they are read (the first fault is the one
// reported).
const std::vector<TopLevel>& Table() {
    using G = GameConfig;
    // Built on the first call and shared by later ones. Where no helper fits, a plain function
    // with the signature of Key::read serves as the reader: grounds is a list, and the transition
    // type is text turned into a number. Each key needs to appear here, since the list of accepted
    // names is taken from these rows.
    static const std::vector<TopLevel> table = {
        {"gameManager",
         {kGameManager.Int("_testLevel", &G::GameManagerValues::testLevel, -1),
          kGameManager.Int("_maxLevels", &G::GameManagerValues::maxLevels, std::nullopt, 1),
          kGameManager.Bool("allowSpawnLevel", &G::GameManagerValues::allowSpawnLevel, true),
          kGameManager.Bool("levelStarted", &G::GameManagerValues::levelStarted, false),
          kGameManager.Bool("levelEnded", &G::GameManagerValues::levelEnded, false),
          kGameManager.Bool("allowRopeDraw", &G::GameManagerValues::allowRopeDraw, true)}},
        {"levelManager",
         {kLevelManager.Float("winPanelDelay", &G::LevelManagerValues::winPanelDelay, 0, 60),
          kLevelManager.Int("drawMoves", &G::LevelManagerValues::drawMoves, 0, 0)}},
        {"levels", {}, ReadLevels},
        {"skills",
         {kSkills.Int("drawMoveLimit", &G::SkillValues::drawMoveLimit, 0, 0),
          kSkills.Int("movesOwned", &G::SkillValues::movesOwned, 0, 0),
          kSkills.Float("ropeLength", &G::SkillValues::ropeLength, 0.1, 1000)}},
        {"currency", {kTop.Int("multiplier", &G::coinMultiplier, std::nullopt, 0, 1000)}},
        {"environment",
         {kEnvironment.Bool("randomGround", &G::EnvironmentValues::randomGround, std::nullopt),
          kEnvironment.Vec2("arenaSize", &G::EnvironmentValues::arenaSize), {"grounds", ReadGrounds}}},
        {"camera",
         {kCamera.Vec3("position", &G::CameraValues::position), kCamera.Vec3("rotation", &G::CameraValues::rotation),
          kCamera.Float("fieldOfView", &G::CameraValues::fieldOfView, 5, 170),
          kCamera.Colour("background", &G::CameraValues::background)}},
        {"tutorial", {kTop.String("tutorialPrefKey", &G::tutorialPrefKey, std::nullopt, false)}},
        {"hud",
         {kHud.Colour("textColor", &G::HudValues::textColor), kHud.Colour("panelColor", &G::HudValues::panelColor),
          kHud.Colour("accentColor", &G::HudValues::accentColor),
          kHud.Float("fontSize", &G::HudValues::fontSize, 8, 300),
          kHud.String("movesIcon", &G::HudValues::movesIcon, std::string()),
          kHud.String("capturesIcon", &G::HudValues::capturesIcon, std::string()),
          kHud.String("bossIcon", &G::HudValues::bossIcon, std::string())}},
        {"ropeGauge",
         {kGauge.Colour("fillColor", &G::GaugeValues::fillColor), kGauge.Colour("backColor", &G::GaugeValues::backColor),
          kGauge.Colour("textColor", &G::GaugeValues::textColor)}},
        {"bossTitle",
         {kBossTitle.Float("animateDuration", &G::BossTitleValues::animateDuration, 0, 10),
          kBossTitle.Float("animateDelay", &G::BossTitleValues::animateDelay, 0, 30),
          kBossTitle.Colour("barColor", &G::BossTitleValues::barColor),
          kBossTitle.Colour("textColor", &G::BossTitleValues::textColor),
          kBossTitle.String("text", &G::BossTitleValues::text, std::nullopt)}},
        {"endScreens",
         {kEnd.Colour("dimColor", &G::EndScreenValues::dimColor),
          kEnd.Colour("winBannerColor", &G::EndScreenValues::winBannerColor),
          kEnd.Colour("loseBannerColor", &G::EndScreenValues::loseBannerColor),
          kEnd.Colour("glowColor", &G::EndScreenValues::glowColor),
          kEnd.Colour("buttonColor", &G::EndScreenValues::buttonColor),
          kEnd.Colour("textColor", &G::EndScreenValues::textColor),
          kEnd.String("nextButtonText", &G::EndScreenValues::nextButtonText, std::nullopt, false),
          kEnd.String("retryButtonText", &G::EndScreenValues::retryButtonText, std::nullopt, false),
          kEnd.Float("bannerStartX", &G::EndScreenValues::bannerStartX, -5000, 5000),
          kEnd.Float("scaleStart", &G::EndScreenValues::scaleStart, 0, 5),
          kEnd.Float("shineSpeed", &G::EndScreenValues::shineSpeed, -10, 10)}},
        {"transition", {{"type", ReadTransitionType}, kTransition.Colour("color", &G::TransitionValues::color)}},
        {"sceneLoader",
         {kLoader.Bool("showProgress", &G::LoaderValues::showProgress, std::nullopt),
          kLoader.Colour("backColor", &G::LoaderValues::backColor),
          kLoader.Colour("barColor", &G::LoaderValues::barColor),
          kLoader.Colour("textColor", &G::LoaderValues::textColor)}},
        {"contentError",
         {kErrorPanel.String("title", &G::ErrorPanelValues::title, std::nullopt),
          kErrorPanel.String("buttonText", &G::ErrorPanelValues::buttonText, std::nullopt, false),
          kErrorPanel.Colour("panelColor", &G::ErrorPanelValues::panelColor),
          kErrorPanel.Colour("textColor", &G::ErrorPanelValues::textColor),
          kErrorPanel.Colour("buttonColor", &G::ErrorPanelValues::buttonColor)}},
    };
    return table;
}

// Collects the names of sections or keys for the known-name checks. Because they come from the
// table itself, a new row is accepted in the file without a second list to update.
template <class T, class NameOf>
std::vector<const char*> Names(const std::vector<T>& rows, NameOf name) {
    std::vector<const char*> out;
    for (const T& row : rows) out.push_back(name(row));
    return out;
}
}  // namespace

GameConfigResult ParseGameConfig(const std::string& text, const std::string& file) {
    GameConfigResult out;
    // The reader may already hold a fault once it has been given the text, which is why ok is
    // tested before the root is used.
    ContentReader r(text, file);
    const auto& table = Table();
    // The top-level names are checked before any section is read, so if this check fails the
    // config keeps its default values.
    if (r.ok() && r.ExpectObject(r.root(), "", Names(table, [](const TopLevel& t) { return t.name; }))) {
        for (const TopLevel& top : table) {
            if (top.whole) {
                // Such a member skips the section handling below, which expects named keys.
                top.whole(r, out.value);
                continue;
            }
            const json& s = r.Section(r.root(), "", top.name, Names(top.keys, [](const Key& k) { return k.name; }));
            // There is no stop at a fault here: the remaining rows and sections are still called.
            // This relies on the reader keeping the first fault as the one it reports.
            for (const Key& key : top.keys) key.read(r, s, top.name, out.value);
        }
    }
    // Copied on success as well as on failure, so this one field tells the caller which of the two
    // it was.
    out.error = r.error();
    return out;
}

GameConfigResult LoadGameConfig() {
    auto text = Resources::ReadText(kGameplayConfigFile);
    // A file that cannot be read gives a default config together with the read error, in the same
    // form as a parse failure, so callers have one check to make.
    if (!text) return {GameConfig{}, text.error};
    // The path reported by the read is passed on as the file name for the reader.
    return ParseGameConfig(*text.text, text.path);
}
