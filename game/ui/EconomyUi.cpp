/*
 * Builds the coin counter, the flying-coin layer and the shop panel from UI parts, then hands
 * pointers to them to the layout, the currency manager and the shop. The config is loaded once and
 * supplies the sizes, colours and limits. The coin templates are registered first, since the
 * currency manager's prefabs are loaded later by the same names. The wiring comes last, and a
 * receiver that is null is skipped.
 */
#include "game/ui/EconomyUi.h"

#include "game/widgets/ButtonAnimator.h"

#include <memory>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "game/economy/CurrencyManager.h"
#include "game/economy/EconomyContent.h"
#include "game/economy/Move2DObjectToUI.h"
#include "game/economy/Move3DObjectToUI.h"
#include "game/economy/UpgradeShop.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Log.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Graphic.h"
#include "game/ui/ScreenLayout.h"
#include "engine/ui/TextLabel.h"
#include "game/widgets/UiKit.h"

using namespace UiKit;

namespace {
// Paints a disc first, with a corner radius of half the width (50 wide gives 25), so there is
// still a round coin when no Coin sprite is found. With the sprite the colour goes back to white,
// so c does not tint the artwork.
UiImage* CoinIcon(RectTransform* rt, Color c) {
    UiImage* img = Paint(rt, c, rt->sizeDelta().x * 0.5f, false);
    if (SpriteRef s = Sprites::Find("Coin")) {
        img->sprite = s;
        img->color = Color::White();
    }
    return img;
}

// The factories capture their values by copy. They can run after BuildEconomyUi has returned, when
// the config that c refers to is gone, so a capture by reference would dangle.
void RegisterCoinTemplates(const EconomyConfig& c) {
    EconomyConfig::Coin2DValues c2 = c.coin2D;
    Resources::RegisterTemplate(kCoin2DTemplate, [c2](Transform* parent) {
        RectTransform* rt = CreateUiObject("Coin", parent);
        rt->SetSizeDelta({c2.size, c2.size});
        CoinIcon(rt, c2.color);
        auto* mover = rt->gameObject()->AddComponent<Korvane::Move2DObjectToUI>();
        mover->_burstSpeedMin = c2.burstSpeedMin;
        mover->_burstSpeedMax = c2.burstSpeedMax;
        mover->_moveSpeedMin = c2.moveSpeedMin;
        mover->_moveSpeedMax = c2.moveSpeedMax;
        return rt->gameObject();
    });
    EconomyConfig::Coin3DValues c3 = c.coin3D;
    // The mesh is made once and shared by the coins; the pointer copied into the lambda keeps it
    // alive as long as the template. The second argument follows the radius, so 0.4 gives 0.1 and
    // the proportions hold at other sizes.
    auto mesh = std::make_shared<Mesh>(MeshGen::Cylinder(c3.radius, c3.radius * 0.25f, 20));
    Resources::RegisterTemplate(kCoin3DTemplate, [c3, mesh](Transform* parent) {
        GameObject* go = GameObject::Create("Coin3D", parent);
        auto* mr = go->AddComponent<MeshRenderer>();
        mr->SetMesh(mesh);
        mr->material.SetMainColor(c3.color);
        go->transform()->SetLocalEulerAngles({90, 0, 0});  // face the camera, not the sky
        go->AddComponent<Korvane::Move3DObjectToUI>()->_speed = c3.speed;
        return go;
    });
}

// Builds the face with the button, then the disabler, then the limit label as siblings under one
// holder. That order decides what draws on top and what gets the press, so keep it. The level and
// cost texts start empty.
UpgradeButton* BuildUpgradeButton(const std::string& label, const std::string& buttonName, Transform* panel,
                                  float x, const EconomyConfig::ButtonValues& look, const EconomyConfig& c) {
    const auto& s = c.shop;
    RectTransform* holder = Box(label + " Upgrade", panel, {0.5f, 0.5f}, {x, 0}, {460, 210});
    auto* view = holder->gameObject()->AddComponent<UpgradeButton>();

    RectTransform* face = Fill(buttonName, holder->transform());
    Paint(face, s.buttonColor, 36);
    view->button = face->gameObject()->AddComponent<Button>();
    // Press feedback; the purchase itself answers the click at once.
    face->gameObject()->AddComponent<Korvane::ButtonAnimator>();
    Write(Box(label + " Upgrade Title", face->transform(), {0.5f, 1.0f}, {0, -45}, {440, 70}), look.title, 44,
          s.textColor);
    // A look without a level leaves levelText unassigned, so code that uses the view must allow
    // for that.
    if (look.showLevel)
        view->levelText = Write(Box(label + " Upgrade Level", face->transform(), {0.5f, 0.5f}, {0, 0}, {440, 60}), "",
                                40, s.textColor);
    view->levelSuffix = look.levelSuffix;
    // The price: a coin and the cost. At the limit both give way to "Max Out".
    RectTransform* price = Box(label + " Upgrade Price", face->transform(), {0.5f, 0.0f}, {0, 45}, {440, 60});
    view->priceGroup = price->gameObject();
    CoinIcon(Box(label + " Upgrade Coin", price->transform(), {0.5f, 0.5f}, {-80, 0}, {50, 50}), c.counter.iconColor);
    view->costText = Write(Box(label + " Upgrade Cost", price->transform(), {0.5f, 0.5f}, {40, 0}, {200, 60}), "", 44,
                           s.textColor);

    // A later sibling over the button: while it shows, presses land on it and stop there.
    RectTransform* disabler = Fill(label + " Upgrade Disabler", holder->transform());
    Paint(disabler, s.disablerColor, 36);
    view->disabler = disabler->gameObject();
    // Over the disabler, which always shows with it: it says why the button is dim, so
    // it is not dimmed itself.
    TextLabel* maxOut = Write(Box(label + " Upgrade Max", holder->transform(), {0.5f, 0.0f}, {0, 45}, {440, 60}), "",
                              46, c.counter.iconColor);
    maxOut->gameObject()->SetActive(false);
    view->limitReachedText = maxOut;
    return view;
}
}  // namespace

void BuildEconomyUi(Transform* canvas, Korvane::CurrencyManager* currency, UpgradeShop* shop, ScreenLayout* layout) {
    EconomyConfigResult loaded = LoadEconomyConfig();
    if (!loaded.error.empty()) Log::Error(loaded.error + " (using the built-in economy values)");
    const EconomyConfig& c = loaded.value;
    RegisterCoinTemplates(c);

    // The shop panel, part of the level's interface, inside the HUD's safe area. The
    // authored places of the shop and the counter hold until the first frame, when the
    // layout places both for the screen.
    Transform* hudArea = layout && layout->safeArea ? layout->safeArea->transform() : canvas;
    RectTransform* panel = Box("Upgrade Shop", hudArea, {0.5f, 0.0f}, {0, c.shop.positionY}, {1000, 230});
    // Two holders 460 wide at -250 and 250 cover -480 to -20 and 20 to 480, which leaves 40
    // between them and 20 at either end of the 1000 wide panel.
    UpgradeButton* rope = BuildUpgradeButton("Rope", "UpgradeRopeButton", panel->transform(), -250, c.shop.ropeButton, c);
    UpgradeButton* moves = BuildUpgradeButton("Moves", "BuyMovesButton", panel->transform(), 250, c.shop.movesButton, c);

    // Counter and flying coins on a canvas of their own, drawn over the end screens.
    RectTransform* coinCanvasRt = Fill("Coin Canvas", canvas);
    Raise(coinCanvasRt, kCoinLayer);
    const auto& k = c.counter;
    RectTransform* coinArea = Fill("Coin Safe Area", coinCanvasRt->transform());
    // Positions are centres: with position.x at 200 the 320 wide counter starts at 40 and its icon
    // is centred at 95. The target below repeats that sum as 200 - 160 + 55, so a change to the
    // width or the icon's offset must be made there too.
    RectTransform* counter = Box("Coin Counter", coinArea->transform(), {0.0f, 1.0f}, k.position, {320, 110});
    Paint(counter, k.panelColor, 40);
    RectTransform* icon = Box("Coin Icon", counter->transform(), {0.0f, 0.5f}, {55, 0}, {80, 80});
    CoinIcon(icon, k.iconColor);
    TextLabel* text = Write(Box("Coin Text", counter->transform(), {1.0f, 0.5f}, {-115, 0}, {200, 100}), "0",
                            k.fontSize, k.textColor);
    // Hangs from the canvas, beside the safe area and after it, so the coins draw over the counter
    // they fly to.
    RectTransform* layer = Fill("Coin Layer", coinCanvasRt->transform());
    // The target shares the coins' parent, so its local position is where they land.
    RectTransform* target =
        Box("Coin Target", layer->transform(), {0.0f, 1.0f}, {k.position.x - 160 + 55, k.position.y}, {10, 10});

    if (layout) {
        layout->coinSafeArea = coinArea;
        layout->coinCounter = counter;
        layout->coinTarget = target;
        layout->shop = panel;
        layout->ropeButton = RectOf(rope->gameObject());
        layout->movesButton = RectOf(moves->gameObject());
    }
    if (currency) {
        currency->KEY_CURRENCY_OWNED = c.currency.key;
        currency->_defaultValue = c.currency.defaultValue;
        currency->_max2DObjectCount = c.currency.max2DObjectCount;
        currency->_max3DObjectCount = c.currency.max3DObjectCount;
        currency->_currencyText = text;
        currency->_currencyIcon = icon->transform();
        currency->_currencyTarget = target->transform();
        currency->_2DObjectParent = layer->transform();
        // Finds the factories by the names registered at the start of this function, so
        // registration has to come before this.
        TemplateResult t2 = Resources::Load(kCoin2DTemplate);
        TemplateResult t3 = Resources::Load(kCoin3DTemplate);
        currency->_currency2DPrefab = t2.value;
        currency->_currency3DPrefab = t3.value;
    }
    // shop is tested apart from currency, so the shop may be handed a null currency manager here.
    if (shop) {
        shop->currency = currency;
        shop->uiHolder = panel->gameObject();
        shop->upgradeRopeButton = rope;
        shop->movePurchaseButton = moves;
        shop->ropePrefIndex = c.shop.ropePrefIndex;
        shop->movePrefIndex = c.shop.movePrefIndex;
        shop->playerPrefList = c.shop.playerPrefList;
    }
}
