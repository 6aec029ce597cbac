#pragma once
// The authored values of the coins and the shop, read from content/Economy.json.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Math.h"
#include "game/economy/UpgradeShop.h"

struct EconomyConfig {
    struct CurrencyValues {
        std::string key = "CoinsOwned";
        int64_t defaultValue = 0;
        int max2DObjectCount = 20;
        int max3DObjectCount = 20;
    } currency;
    struct CounterValues {
        Vector2 position{200, -265};  // from the top-left corner, canvas units
        float fontSize = 60;
        Color textColor{1, 1, 1, 1};
        Color panelColor{0, 0, 0, 0.35f};
        Color iconColor{1, 0.84f, 0.29f, 1};
    } counter;
    struct Coin2DValues {
        float size = 80;
        Color color{1, 0.84f, 0.29f, 1};
        float burstSpeedMin = 0.3f, burstSpeedMax = 0.6f;
        float moveSpeedMin = 0.3f, moveSpeedMax = 0.6f;
    } coin2D;
    struct Coin3DValues {
        float radius = 0.35f;
        Color color{1, 0.84f, 0.29f, 1};
        float speed = 50;
    } coin3D;
    struct ButtonValues {
        std::string title;
        std::string levelSuffix;
        bool showLevel = true;
    };
    struct ShopValues {
        int ropePrefIndex = 0;
        int movePrefIndex = 1;
        std::vector<PlayerPrefData> playerPrefList{
            {"RopeLength", 20, 100, 0, 0.3f, 2, 2, 60},
            {"ExtraMoves", 0, 50, 25, 0.0f, 1, 0, 0},
        };
        ButtonValues ropeButton{"LONGER ROPE", "m", true};
        ButtonValues movesButton{"+1 MOVE", "", false};
        float positionY = 400;  // from the bottom edge, canvas units
        Color buttonColor{0.18f, 0.49f, 0.96f, 1};
        Color textColor{1, 1, 1, 1};
        Color disablerColor{0.1f, 0.1f, 0.12f, 0.6f};
    } shop;
};

struct EconomyConfigResult {
    EconomyConfig value;  // the built-in values when the file could not be read
    std::string error;    // one line naming file, place and fault; empty when read
};

constexpr const char* kEconomyConfigFile = "Economy.json";

EconomyConfigResult ParseEconomyConfig(const std::string& text, const std::string& file);
// Reads Economy.json through the content folders.
EconomyConfigResult LoadEconomyConfig();
