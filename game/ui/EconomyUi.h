#pragma once
// The economy's part of the gameplay scene: the coin counter, the layer the coins fly
// in, the shop panel and the coin templates.
class ScreenLayout;
class Transform;
class UpgradeShop;
namespace Korvane {
class CurrencyManager;
}

constexpr const char* kCoin2DTemplate = "Coins/Coin2D";
constexpr const char* kCoin3DTemplate = "Coins/Coin3D";

// Builds the counter, the coin layer and the shop panel under the canvas and wires them
// into currency and shop with the values of Economy.json (registering the coin
// templates). Call it right after the HUD: the shop must sit below the banners and end
// screens; the counter and the coins draw on a canvas of their own above them, so the
// end screen's coin grant is seen landing.
// With a layout, the shop joins the HUD's safe area and the layout places both.
void BuildEconomyUi(Transform* canvas, Korvane::CurrencyManager* currency, UpgradeShop* shop,
                    ScreenLayout* layout = nullptr);
