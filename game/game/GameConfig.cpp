#include "game/game/GameConfig.h"

#include "game/game/LevelTemplates.h"

#include "engine/core/Resources.h"
#include "game/game/ContentReader.h"

using nlohmann::json;

GameConfigResult ParseGameConfig(const std::string& text, const std::string& file) {
    GameConfigResult out;
    ContentReader r(text, file);
    GameConfig& c = out.value;
    if (r.ok() && r.ExpectObject(r.root(), "",
                                 {"gameManager", "levelManager", "levels", "skills", "currency", "environment",
                                  "camera", "tutorial", "hud", "ropeGauge", "bossTitle", "endScreens",
                                  "transition", "sceneLoader", "contentError"})) {
        {
            const json& s = r.Section("gameManager", {"_testLevel", "_maxLevels", "allowSpawnLevel", "levelStarted",
                                                       "levelEnded", "allowRopeDraw"});
            c.gameManager.testLevel = r.Int(s, "gameManager", "_testLevel", -1);
            c.gameManager.maxLevels = r.Int(s, "gameManager", "_maxLevels", std::nullopt, 1);
            c.gameManager.allowSpawnLevel = r.Bool(s, "gameManager", "allowSpawnLevel", true);
            c.gameManager.levelStarted = r.Bool(s, "gameManager", "levelStarted", false);
            c.gameManager.levelEnded = r.Bool(s, "gameManager", "levelEnded", false);
            c.gameManager.allowRopeDraw = r.Bool(s, "gameManager", "allowRopeDraw", true);
        }
        {
            const json& s = r.Section("levelManager", {"winPanelDelay", "drawMoves"});
            c.levelManager.winPanelDelay = r.Float(s, "levelManager", "winPanelDelay", std::nullopt, 0, 60);
            c.levelManager.drawMoves = r.Int(s, "levelManager", "drawMoves", 0, 0);
        }
        if (const json* lv = r.Member(r.root(), "", "levels", true)) {
            if (!lv->is_array() || lv->empty())
                r.Fail("levels", "must be a list of at least one level record (record 0 is read at start)");
            else
                for (size_t i = 0; i < lv->size() && r.ok(); ++i)
                    c.levels.push_back(ReadLevelRecord(r, (*lv)[i], ContentReader::Index("levels", i)));
        }
        {
            const json& s = r.Section("skills", {"drawMoveLimit", "movesOwned", "ropeLength"});
            c.skills.drawMoveLimit = r.Int(s, "skills", "drawMoveLimit", 0, 0);
            c.skills.movesOwned = r.Int(s, "skills", "movesOwned", 0, 0);
            c.skills.ropeLength = r.Float(s, "skills", "ropeLength", std::nullopt, 0.1, 1000);
        }
        {
            const json& s = r.Section("currency", {"multiplier"});
            c.coinMultiplier = r.Int(s, "currency", "multiplier", std::nullopt, 0, 1000);
        }
        {
            const json& s = r.Section("environment", {"randomGround", "grounds", "arenaSize"});
            c.environment.randomGround = r.Bool(s, "environment", "randomGround", std::nullopt);
            c.environment.arenaSize = r.Vec2(s, "environment", "arenaSize", std::nullopt);
            if (const json* g = r.Member(s, "environment", "grounds", true)) {
                if (!g->is_array() || g->size() < 2) {
                    r.Fail("environment.grounds", "must list two ground variants");
                } else {
                    for (size_t i = 0; i < g->size() && r.ok(); ++i) {
                        std::string place = ContentReader::Index("environment.grounds", i);
                        if (!r.ExpectObject((*g)[i], place, {"name", "color"})) break;
                        c.environment.grounds.push_back(
                            {r.String((*g)[i], place, "name", std::nullopt, false),
                             r.Colour((*g)[i], place, "color", std::nullopt)});
                    }
                }
            }
        }
        {
            const json& s = r.Section("camera", {"position", "rotation", "fieldOfView", "background"});
            c.camera.position = r.Vec3(s, "camera", "position", std::nullopt);
            c.camera.rotation = r.Vec3(s, "camera", "rotation", std::nullopt);
            c.camera.fieldOfView = r.Float(s, "camera", "fieldOfView", std::nullopt, 5, 170);
            c.camera.background = r.Colour(s, "camera", "background", std::nullopt);
        }
        {
            const json& s = r.Section("tutorial", {"tutorialPrefKey"});
            c.tutorialPrefKey = r.String(s, "tutorial", "tutorialPrefKey", std::nullopt, false);
        }
        {
            const json& s = r.Section("hud", {"textColor", "panelColor", "accentColor", "fontSize", "movesIcon",
                                               "capturesIcon", "bossIcon"});
            c.hud.textColor = r.Colour(s, "hud", "textColor", std::nullopt);
            c.hud.panelColor = r.Colour(s, "hud", "panelColor", std::nullopt);
            c.hud.accentColor = r.Colour(s, "hud", "accentColor", std::nullopt);
            c.hud.fontSize = r.Float(s, "hud", "fontSize", std::nullopt, 8, 300);
            c.hud.movesIcon = r.String(s, "hud", "movesIcon", std::string());
            c.hud.capturesIcon = r.String(s, "hud", "capturesIcon", std::string());
            c.hud.bossIcon = r.String(s, "hud", "bossIcon", std::string());
        }
        {
            const json& s = r.Section("ropeGauge", {"fillColor", "backColor", "textColor"});
            c.ropeGauge.fillColor = r.Colour(s, "ropeGauge", "fillColor", std::nullopt);
            c.ropeGauge.backColor = r.Colour(s, "ropeGauge", "backColor", std::nullopt);
            c.ropeGauge.textColor = r.Colour(s, "ropeGauge", "textColor", std::nullopt);
        }
        {
            const json& s = r.Section("bossTitle", {"animateDuration", "animateDelay", "barColor", "textColor", "text"});
            c.bossTitle.animateDuration = r.Float(s, "bossTitle", "animateDuration", std::nullopt, 0, 10);
            c.bossTitle.animateDelay = r.Float(s, "bossTitle", "animateDelay", std::nullopt, 0, 30);
            c.bossTitle.barColor = r.Colour(s, "bossTitle", "barColor", std::nullopt);
            c.bossTitle.textColor = r.Colour(s, "bossTitle", "textColor", std::nullopt);
            c.bossTitle.text = r.String(s, "bossTitle", "text", std::nullopt);
        }
        {
            const json& s = r.Section("endScreens", {"dimColor", "winBannerColor", "loseBannerColor", "glowColor",
                                                      "buttonColor", "textColor", "nextButtonText",
                                                      "retryButtonText", "bannerStartX", "scaleStart", "shineSpeed"});
            auto& e = c.endScreens;
            e.dimColor = r.Colour(s, "endScreens", "dimColor", std::nullopt);
            e.winBannerColor = r.Colour(s, "endScreens", "winBannerColor", std::nullopt);
            e.loseBannerColor = r.Colour(s, "endScreens", "loseBannerColor", std::nullopt);
            e.glowColor = r.Colour(s, "endScreens", "glowColor", std::nullopt);
            e.buttonColor = r.Colour(s, "endScreens", "buttonColor", std::nullopt);
            e.textColor = r.Colour(s, "endScreens", "textColor", std::nullopt);
            e.nextButtonText = r.String(s, "endScreens", "nextButtonText", std::nullopt, false);
            e.retryButtonText = r.String(s, "endScreens", "retryButtonText", std::nullopt, false);
            e.bannerStartX = r.Float(s, "endScreens", "bannerStartX", std::nullopt, -5000, 5000);
            e.scaleStart = r.Float(s, "endScreens", "scaleStart", std::nullopt, 0, 5);
            e.shineSpeed = r.Float(s, "endScreens", "shineSpeed", std::nullopt, -10, 10);
        }
        {
            const json& s = r.Section("transition", {"type", "color"});
            std::string type = r.String(s, "transition", "type", std::nullopt);
            if (r.ok() && type != "Fade" && type != "Zoom")
                r.Fail("transition.type", "must be \"Fade\" or \"Zoom\" (it is \"" + type + "\")");
            c.transition.type = type == "Zoom" ? 1 : 0;
            c.transition.color = r.Colour(s, "transition", "color", std::nullopt);
        }
        {
            const json& s = r.Section("sceneLoader", {"showProgress", "backColor", "barColor", "textColor"});
            c.sceneLoader.showProgress = r.Bool(s, "sceneLoader", "showProgress", std::nullopt);
            c.sceneLoader.backColor = r.Colour(s, "sceneLoader", "backColor", std::nullopt);
            c.sceneLoader.barColor = r.Colour(s, "sceneLoader", "barColor", std::nullopt);
            c.sceneLoader.textColor = r.Colour(s, "sceneLoader", "textColor", std::nullopt);
        }
        {
            const json& s = r.Section("contentError", {"title", "buttonText", "panelColor", "textColor", "buttonColor"});
            c.contentError.title = r.String(s, "contentError", "title", std::nullopt);
            c.contentError.buttonText = r.String(s, "contentError", "buttonText", std::nullopt, false);
            c.contentError.panelColor = r.Colour(s, "contentError", "panelColor", std::nullopt);
            c.contentError.textColor = r.Colour(s, "contentError", "textColor", std::nullopt);
            c.contentError.buttonColor = r.Colour(s, "contentError", "buttonColor", std::nullopt);
        }
    }
    out.error = r.error();
    return out;
}

GameConfigResult LoadGameConfig() {
    auto text = Resources::ReadText(kGameplayConfigFile);
    if (!text) return {GameConfig{}, text.error};
    return ParseGameConfig(*text.text, text.path);
}
