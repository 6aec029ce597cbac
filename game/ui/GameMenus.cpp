/*
 * Puts the round HUD buttons and the pause, settings and map panels together from UiKit parts.
 * BuildHudButtons runs first; BuildGameMenus later finds its two buttons by object name and
 * connects them to a PauseMenu, so the names must match in both. The panels are built in full,
 * their components are given references to the parts, and then they are switched off. Shared
 * colours come from the config through one small struct.
 */
#include "game/ui/GameMenus.h"

#include <string>

#include "engine/core/GameObject.h"
#include "game/game/GameConfig.h"
#include "game/game/GameManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "game/ui/LevelEndScreen.h"
#include "game/ui/LevelMap.h"
#include "game/ui/PauseMenu.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/SettingsPanel.h"
#include "game/ui/StarRow.h"
#include "game/ui/ScreenLayout.h"
#include "engine/ui/TextLabel.h"
#include "game/widgets/UiKit.h"

namespace {
using UiKit::Box;
using UiKit::Fill;
using UiKit::Paint;
using UiKit::Write;
using UiKit::Raise;
using UiKit::kPanelLayer;

// Not a press target itself, so a press on the icon reaches the button under it. If the sprite is
// not found, a plain rectangle in the same colour stays.
UiImage* Icon(RectTransform* rt, const char* sprite, Color c) {
    UiImage* img = Paint(rt, c, 0, false);
    if (SpriteRef s = Sprites::Find(sprite)) img->sprite = s;
    img->preserveAspect = true;
    return img;
}

// The corner radius is a quarter of the height, so 160 gives 40. An empty text adds no label at
// all, for callers that draw their own icon or label inside.
Button* MakeButton(const std::string& name, Transform* parent, Vector2 pos, Vector2 size, const std::string& text,
                   Color colour, Color textColour, float fontSize = 64) {
    RectTransform* rt = Box(name, parent, {0.5f, 0.5f}, pos, size);
    Paint(rt, colour, size.y * 0.25f);
    auto* b = rt->gameObject()->AddComponent<Button>();
    if (!text.empty()) Write(Fill(name + " Label", rt->transform()), text, fontSize, textColour);
    return b;
}

StarRow* MakeStars(const std::string& name, Transform* parent, Vector2 pos, float size, float gap) {
    // Three stars and two gaps: size 110 with gap 20 makes a row 370 wide, with centres at -130, 0
    // and 130.
    RectTransform* row = Box(name, parent, {0.5f, 0.5f}, pos, {3 * size + 2 * gap, size});
    auto* stars = row->gameObject()->AddComponent<StarRow>();
    for (int i = 0; i < 3; ++i) {
        // The middle star sits a little higher, as on a podium.
        const float x = (static_cast<float>(i) - 1.0f) * (size + gap);
        RectTransform* s = Box(name + " " + std::to_string(i + 1), row->transform(), {0.5f, 0.5f},
                               {x, i == 1 ? size * 0.15f : 0.0f}, {size, size});
        // The star starts in the component's own off colour, which is why StarRow has to be added
        // before this loop.
        stars->stars.emplace_back(Icon(s, "Star", stars->off));
    }
    return stars;
}

// A round button in one of the layout's top-corner slots (or, in a scene without a
// layout, at that corner of the canvas); the icon is drawn by the caller into it.
Button* RoundButton(const std::string& name, ScreenLayout* layout, Transform* canvas, bool right, Color colour) {
    RectTransform* rt = layout ? layout->AddCornerButton(name, right) : nullptr;
    if (!rt)
        rt = Box(name, canvas, {right ? 1.0f : 0.0f, 1.0f}, {right ? -90.0f : 90.0f, -90.0f},
                 {ScreenLayout::kCornerButton, ScreenLayout::kCornerButton});
    UiImage* disc = Paint(rt, colour, ScreenLayout::kCornerButton * 0.5f);
    if (SpriteRef s = Sprites::Find("Circle")) disc->sprite = s;
    return rt->gameObject()->AddComponent<Button>();
}

struct Look {
    Color text, panel, accent, button, dim, card;
};

Look LookOf(const GameConfig& c) {
    Look l;
    l.text = c.hud.textColor;
    l.panel = c.hud.panelColor;
    l.accent = c.hud.accentColor;
    l.button = c.endScreens.buttonColor;
    l.dim = c.endScreens.dimColor;
    l.card = Color(0.13f, 0.16f, 0.22f, 0.97f);
    return l;
}
}  // namespace

void BuildHudButtons(const GameConfig& c, ScreenLayout* layout, Transform* canvas) {
    const Look l = LookOf(c);
    Button* pause = RoundButton("PauseButton", layout, canvas, false, l.panel);
    // Bars 17 wide centred 14 to either side run from 5.5 to 22.5, which leaves a gap of 11
    // between them.
    for (int i = 0; i < 2; ++i)
        Paint(Box("Pause Bar " + std::to_string(i + 1), pause->transform(), {0.5f, 0.5f}, {i ? 14.0f : -14.0f, 0},
                  {17, 46}),
              l.text, 5, false);
    Button* map = RoundButton("MapButton", layout, canvas, true, l.panel);
    // Three stops of a path.
    const Vector2 stops[3] = {{-22, -18}, {0, 7}, {22, -18}};
    for (int i = 0; i < 3; ++i) {
        UiImage* dot = Paint(Box("Map Stop " + std::to_string(i + 1), map->transform(), {0.5f, 0.5f}, stops[i], {22, 22}),
                             i == 1 ? l.accent : l.text, 11, false);
        if (SpriteRef s = Sprites::Find("Circle")) dot->sprite = s;
    }
}

void BuildGameMenus(const GameConfig& c, Transform* canvas, GameManager* gm) {
    const Look l = LookOf(c);
    // Either lookup may find nothing; the matching PauseMenu field is then left as it was.
    GameObject* pauseButton = GameObject::Find("PauseButton");
    GameObject* mapButton = GameObject::Find("MapButton");

    // The win screen's stars crown its banner, inside the square the screen is fitted
    // in; they fade in with the banner's text.
    if (auto* win = dynamic_cast<Korvane::GenericEndScreen*>(gm->_winScreen.get()); win && win->_bannerCanvasGroup) {
        // The banner is 400 high, so its top edge is at 200 and the outer stars, 110 high and
        // centred at 215, straddle it from 160 to 270. gm must not be null in this function.
        StarRow* stars = MakeStars("Win Stars", win->_bannerCanvasGroup->transform(), {0, 215}, 110, 20);
        gm->winStars = stars;
    }

    RectTransform* root = Fill("Game Menus", canvas);
    // PauseMenu sits on the root, which stays active, and not on a panel, so it is still live
    // while the panels are switched off.
    auto* menu = root->gameObject()->AddComponent<PauseMenu>();
    if (pauseButton) menu->pauseButton = pauseButton->GetComponent<Button>();

    // Pause panel.
    RectTransform* panel = Fill("Pause Panel", root->transform());
    Raise(panel, kPanelLayer);
    Paint(panel, l.dim);
    RectTransform* card = Box("Pause Card", panel->transform(), {0.5f, 0.5f}, {0, 40}, {820, 900});
    Paint(card, l.card, 60);
    menu->card = card->transform();
    Write(Box("Pause Title", card->transform(), {0.5f, 0.5f}, {0, 320}, {700, 140}), "PAUSED", 110, l.text);
    // The buttons are 160 high and 200 apart, so 40 shows between them, and the lowest ends at
    // -370, 80 above the card's edge at -450.
    menu->resumeButton = MakeButton("ResumeButton", card->transform(), {0, 110}, {600, 160}, "RESUME", l.button, l.text);
    menu->restartButton =
        MakeButton("RestartButton", card->transform(), {0, -90}, {600, 160}, "RESTART", l.panel, l.text);
    // The empty text skips the centred label; the one written below is moved 50 to the right to
    // make room for the gear.
    Button* settingsButton =
        MakeButton("SettingsButton", card->transform(), {0, -290}, {600, 160}, "", l.panel, l.text);
    // The gear is drawn, not a glyph: the display font has none.
    Icon(Box("Settings Gear", settingsButton->transform(), {0.0f, 0.5f}, {100, 0}, {100, 100}), "Gear", l.text);
    Write(Box("Settings Label", settingsButton->transform(), {0.5f, 0.5f}, {50, 0}, {420, 150}), "SETTINGS", 64,
          l.text);
    menu->settingsButton = settingsButton;
    menu->panel = panel->gameObject();

    // Settings panel.
    RectTransform* sp = Fill("Settings Panel", root->transform());
    Raise(sp, kPanelLayer);
    Paint(sp, l.dim);
    auto* settings = sp->gameObject()->AddComponent<SettingsPanel>();
    RectTransform* scard = Box("Settings Card", sp->transform(), {0.5f, 0.5f}, {0, 40}, {880, 980});
    Paint(scard, l.card, 60);
    Icon(Box("Settings Title Gear", scard->transform(), {0.5f, 0.5f}, {-270, 360}, {100, 100}), "Gear", l.text);
    Write(Box("Settings Title", scard->transform(), {0.5f, 0.5f}, {60, 360}, {520, 140}), "SETTINGS", 96, l.text);
    // The label runs from -380 to 80 and the switch from 130 to 370, inside a card that reaches
    // 440 to each side. The lambda reads its colour from settings, so the component must be added
    // before it runs.
    auto row = [&](const std::string& name, const std::string& text, float y) {
        SettingsPanel::Switch s;
        RectTransform* label = Box(name + " Row", scard->transform(), {0.5f, 0.5f}, {-150, y}, {460, 140});
        TextLabel* t = Write(label, text, 64, l.text);
        t->alignment = TextAnchor::MiddleLeft;
        RectTransform* sw = Box(name + "Toggle", scard->transform(), {0.5f, 0.5f}, {250, y}, {240, 130});
        s.plate = Paint(sw, settings->onColor, 65);
        s.button = sw->gameObject()->AddComponent<Button>();
        s.label = Write(Fill(name + "Toggle Label", sw->transform()), "ON", 60, l.text);
        return s;
    };
    settings->soundEffects = row("SoundEffects", "Sound effects", 170);
    settings->music = row("Music", "Music", 0);
    settings->vibration = row("Vibration", "Vibration", -170);
    settings->backButton =
        MakeButton("SettingsBackButton", scard->transform(), {0, -360}, {520, 150}, "BACK", l.button, l.text);
    settings->returnTo = panel->gameObject();
    // The switches were built to look ON whatever the setting is, so Refresh follows once all
    // three are in place.
    settings->Refresh();
    menu->settings = settings;
    sp->gameObject()->SetActive(false);
    panel->gameObject()->SetActive(false);

    // Level map.
    RectTransform* mapRoot = Fill("Level Map", root->transform());
    Paint(mapRoot, Color(0.16f, 0.36f, 0.3f, 1.0f));
    auto* map = mapRoot->gameObject()->AddComponent<LevelMap>();
    RectTransform* path = Fill("Map Path", mapRoot->transform());
    const int slots = 12;  // more than fit on the tallest screen, with one spare each end
    // Two dots for each of the 12 nodes, 24 in all, made before the nodes so that they draw
    // beneath them. Dots and nodes are stacked at the centre here; their final places are not set
    // in this function.
    for (int k = 0; k < slots * 2; ++k) {
        RectTransform* dot = Box("Map Dot", path->transform(), {0.5f, 0.5f}, {0, 0}, {34, 34});
        UiImage* img = Paint(dot, Color(1, 1, 1, 0.5f), 17, false);
        if (SpriteRef s = Sprites::Find("Circle")) img->sprite = s;
        map->dots.emplace_back(dot);
    }
    for (int k = 0; k < slots; ++k) {
        LevelMap::Node n;
        RectTransform* rt = Box("MapNode", path->transform(), {0.5f, 0.5f}, {0, 0}, {180, 180});
        n.rect = rt;
        n.disc = Paint(rt, map->currentColor, 90);
        if (SpriteRef s = Sprites::Find("Circle")) n.disc->sprite = s;
        auto* b = rt->gameObject()->AddComponent<Button>();
        // No tint on press, so the disc keeps the colour it is given.
        b->transition = Selectable::Transition::None;
        n.button = b;
        n.number = Write(Fill("MapNode Number", rt->transform()), "", 80, l.text);
        RectTransform* lock = Box("MapNode Lock", rt->transform(), {0.5f, 0.5f}, {0, 0}, {90, 90});
        n.lock = Icon(lock, "Lock", l.text);
        // 3 * 56 + 2 * 6 is 180, the width of the node. Centred at -120, the outer stars begin at
        // -92, just under the disc's bottom edge at -90.
        n.stars = MakeStars("MapNode Stars", rt->transform(), {0, -120}, 56, 6);
        map->nodes.push_back(n);
    }
    // The header spans the top whatever the screen's shape; the close button keeps to
    // its right end.
    RectTransform* header = CreateUiObject("Map Header", mapRoot->transform());
    // With anchors on the left and right edges, a width delta of 0 means as wide as the map, and
    // the pivot at the top makes a change of height grow downwards.
    header->SetAnchors({0.0f, 1.0f}, {1.0f, 1.0f});
    header->SetPivot({0.5f, 1.0f});
    header->SetAnchoredPosition({0, 0});
    header->SetSizeDelta({0, LevelMap::kHeaderHeight});
    Paint(header, Color(0.1f, 0.24f, 0.2f, 1.0f));
    map->header = header;
    // Title and close button keep to the header's top band as it grows for the counter.
    RectTransform* titleRt = Box("Map Title", header->transform(), {0.5f, 1.0f}, {0, -LevelMap::kTitleDrop}, {760, 120});
    map->title = Write(titleRt, "LEVELS", 90, l.text);
    Button* close = MakeButton("MapCloseButton", header->transform(), {0, -10}, {140, 140}, "", l.panel, l.text);
    // MakeButton anchors to the centre, so the anchors are moved to the top right corner and the
    // position is then set anew relative to that corner; the offset passed above does not last.
    close->GetComponent<RectTransform>()->SetAnchors({1.0f, 1.0f}, {1.0f, 1.0f});
    close->GetComponent<RectTransform>()->SetAnchoredPosition({-LevelMap::kCloseInset, -LevelMap::kTitleDrop});
    Icon(Box("Map Close Icon", close->transform(), {0.5f, 0.5f}, {0, 0}, {80, 80}), "Cross", l.text);
    map->closeButton = close;
    if (mapButton) menu->mapButton = mapButton->GetComponent<Button>();
    menu->map = map;
    map->doneColor = c.hud.accentColor;
    gm->levelMap = map;
    mapRoot->gameObject()->SetActive(false);
}
