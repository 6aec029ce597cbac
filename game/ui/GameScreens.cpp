/*
 * Builds the gameplay scene's screens from the config: HUD, end screens, boss title, error panel,
 * loading screen and transition. A builder creates the objects, adds the component that drives
 * them and stores references to the parts in it. BuildHud also puts the ScreenLayout on the canvas
 * and returns it, so it has to run before an end screen that is to be fitted by that layout.
 * Animated parts are built in their starting state, such as zero alpha, scale or fill. The game
 * manager receives the HUD pieces and the end screens' button events.
 */
#include "game/ui/GameScreens.h"

#include "engine/core/GameObject.h"
#include "game/game/GameConfig.h"
#include "game/game/GameManager.h"
#include "game/ui/BossTitle.h"
#include "engine/ui/Canvas.h"
#include "game/ui/ContentErrorPanel.h"
#include "engine/ui/Controls.h"
#include "game/ui/GameStartBinding.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "game/ui/LevelEndScreen.h"
#include "game/widgets/LevelProgressBar.h"
#include "game/ui/SceneLoader.h"
#include "game/ui/ScreenLayout.h"
#include "engine/ui/TextLabel.h"
#include "game/ui/TransitionManager.h"
#include "game/ui/UI_Attributes.h"
#include "game/widgets/UiKit.h"
#include "game/widgets/ButtonAnimator.h"
#include "game/widgets/ScrollingUVs.h"
#include "game/widgets/UiConfetti.h"

using namespace UiKit;

namespace {
Button* MakeButton(const std::string& name, Transform* parent, Vector2 pos, const std::string& text, Color colour,
                   Color textColour) {
    RectTransform* rt = Box(name, parent, {0.5f, 0.5f}, pos, {520, 170});
    Paint(rt, colour, 40);
    auto* b = rt->gameObject()->AddComponent<Button>();
    Write(Box(name + " Label", rt->transform(), {0.5f, 0.5f}, {0, 0}, {480, 150}), text, 72, textColour);
    return b;
}
}  // namespace

// win picks the names, the texts, the plate colour and the button's action. The confetti is for
// the win screen alone, so _confetti stays unassigned on the other. Without a layout the content
// keeps its 1080 square at the centre.
Korvane::GenericEndScreen* BuildEndScreen(const GameConfig& c, Transform* canvas, bool win, GameManager* gm,
                                          ScreenLayout* layout) {
    const auto& e = c.endScreens;
    RectTransform* root = Fill(win ? "Win Screen" : "Lose Screen", canvas);
    auto* screen = root->gameObject()->AddComponent<Korvane::GenericEndScreen>();
    screen->isWinScreen = win;
    screen->_rootCanvasGroup = root->gameObject()->AddComponent<CanvasGroup>();
    // The dim takes every press while the screen is up: the arena is not played through it.
    Paint(Fill("Dim", root->transform()), e.dimColor);
    // Everything else sits in a square fitted to the safe area (ScreenLayout).
    RectTransform* body = Box(win ? "Win Content" : "Lose Content", root->transform(), {0.5f, 0.5f}, {0, 0},
                              {1080, 1080});
    if (layout) layout->centred.emplace_back(body);

    if (win) {
        // Behind the banner, so the pieces fly out from under it.
        RectTransform* burst = Box("Confetti", body->transform(), {0.5f, 0.5f}, {0, 0}, {10, 10});
        burst->gameObject()->AddComponent<Korvane::UiConfetti>();
        burst->gameObject()->SetActive(false);
        screen->_confetti = burst->gameObject();
    }

    RectTransform* scale = Box("Scale Container", body->transform(), {0.5f, 0.5f}, {0, 250}, {960, 400});
    // The scale belongs to this outer container and the sideways offset to the banner inside it,
    // so the two can be animated together without writing to the same transform.
    scale->transform()->SetLocalScale(Vector3(e.scaleStart));
    screen->_scaleContainer = scale->transform();

    RectTransform* banner = Box("Banner", scale->transform(), {0.5f, 0.5f}, {e.bannerStartX, 0}, {960, 400});
    screen->_banner = banner;
    // Reaches 40 beyond the plate on each side and is made before it, so only a rim shows from
    // behind.
    RectTransform* glow = Box("Glow", banner->transform(), {0.5f, 0.5f}, {0, 0}, {1040, 480});
    screen->_glow = Paint(glow, e.glowColor, 120, false);
    glow->gameObject()->SetActive(false);
    Paint(Fill("Banner Plate", banner->transform()), win ? e.winBannerColor : e.loseBannerColor, 48, false);
    // A darker lower half gives the plate some depth.
    RectTransform* lower = Box("Banner Shade", banner->transform(), {0.5f, 0.0f}, {0, 60}, {960, 120});
    // Centred 60 above the bottom edge and 120 high, it covers the lowest 120 of the banner's 400,
    // with the plate's radius of 48 so that the bottom corners match.
    Paint(lower, Color(0, 0, 0, 0.12f), 48, false);
    // Inset so its square corners stay inside the plate's rounded ones.
    RectTransform* shine = Fill("Shine", banner->transform());
    // Along the diagonal, a radius of 48 cuts the corner back by 48 * (1 - 0.707), about 14.1,
    // from each edge, so 15 is just enough; raise it if the plate's radius grows.
    shine->SetOffsetMin({15, 15});
    shine->SetOffsetMax({-15, -15});
    UiImage* shineImg = Paint(shine, Color(1, 1, 1, 0.35f), 0, false);
    if (SpriteRef s = Sprites::Find("Shine")) shineImg->sprite = s;
    auto* scroll = shine->gameObject()->AddComponent<Korvane::ScrollingUVs>();
    scroll->_uvAnimationRate = {e.shineSpeed, 0};
    scroll->hideWhileStill = true;
    // The scroller and its image both start disabled, so no motionless stripe lies on the banner
    // before the shine runs.
    scroll->SetEnabled(false);
    shineImg->SetEnabled(false);
    screen->_scrollingShine = scroll;
    RectTransform* content = Fill("Banner Content", banner->transform());
    // The group is on the content alone, so the text can fade in over a plate that is already
    // visible. What is added under it, as the win stars are, fades along with it.
    screen->_bannerCanvasGroup = content->gameObject()->AddComponent<CanvasGroup>();
    screen->_bannerCanvasGroup->SetAlpha(0);
    TextLabel* header = Write(Box(win ? "Win Header" : "Lose Header", content->transform(), {0.5f, 0.5f}, {0, 0},
                                  {900, 360}),
                              "", 110, e.textColor);
    header->enableWordWrapping = true;
    screen->headerText = header;

    RectTransform* money =
        Box(win ? "Win Coins" : "Lose Coins", body->transform(), {0.5f, 0.5f}, {0, -110}, {600, 120});
    screen->_moneyEarnedCanvasGroup = money->gameObject()->AddComponent<CanvasGroup>();
    screen->_moneyEarnedCanvasGroup->SetAlpha(0);
    auto* row = money->gameObject()->AddComponent<HorizontalLayoutGroup>();
    row->childAlignment = TextAnchor::MiddleCenter;
    row->childForceExpandWidth = false;
    auto* fit = money->gameObject()->AddComponent<ContentSizeFitter>();
    // The fitter sets the row to the width its text asks for, so the 600 given above is only a
    // start, and short and long amounts are both centred.
    fit->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    screen->moneyEarnedTransform = money;
    RectTransform* line = CreateUiObject(win ? "Win Coin Line" : "Lose Coin Line", money->transform());
    TextLabel* coinText = Write(line, "", 90, e.textColor);
    if (SpriteRef coin = Sprites::Find("Coin")) coinText->sprites.push_back(coin);
    screen->moneyEarnedText = coinText;

    Button* b = MakeButton(win ? "NextButton" : "RetryButton", body->transform(), {0, -390},
                           win ? e.nextButtonText : e.retryButtonText, e.buttonColor, e.textColor);
    // Scale zero hides the button until the screen grows it; the same transform is the one handed
    // to the screen.
    b->transform()->SetLocalScale(Vector3(0));
    screen->interactionButton = b->transform();
    // The press animation plays first; the button's action follows it.
    auto* anim = b->gameObject()->AddComponent<Korvane::ButtonAnimator>();
    if (win)
        anim->_onClickEvents.Subscribe(gm, &GameManager::NextButtonClicked);
    else
        anim->_onClickEvents.Subscribe(gm, &GameManager::RetryButtonClicked);
    root->gameObject()->SetActive(false);
    return screen;
}

ScreenLayout* BuildHud(const GameConfig& c, Transform* canvas, GameManager* gm) {
    const auto& h = c.hud;
    RectTransform* hud = Fill("HUD", canvas);
    auto* attrs = hud->gameObject()->AddComponent<UI_Attributes>();
    auto* layout = canvas->gameObject()->AddComponent<ScreenLayout>();
    layout->scaler = canvas->gameObject()->GetComponent<CanvasScaler>();
    RectTransform* safe = Fill("HUD Safe Area", hud->transform());
    layout->safeArea = safe;
    // HUD parts hang under the safe area and not under the HUD root, so fitting that one rect to
    // the screen moves them all along.
    Transform* area = safe->transform();

    RectTransform* top = Box("Top Bar", area, {0.5f, 1.0f}, {0, -100}, {1000, 150});
    Paint(top, h.panelColor, 40);
    layout->topBar = top;
    // The counters on the 1000 wide bar end 285 in from either side, which leaves 430 in the
    // middle for this 400 wide label.
    attrs->levelNumber = Write(Box("Level Label", top->transform(), {0.5f, 0.5f}, {0, 0}, {400, 120}), "",
                               h.fontSize * 1.2f, h.textColor);

    // A counter: an icon and its text side by side, on a panel when it stands alone.
    auto counter = [&](const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                       const std::string& icon, Color colour) {
        // The icon covers 10 to 90 from the left and the text 90 to 260, so they meet without
        // overlap and leave 10 at either end of the 270.
        RectTransform* holder = Box(name + " Holder", parent, anchor, pos, {270, 120});
        RectTransform* iconRt = Box(name + " Icon", holder->transform(), {0.0f, 0.5f}, {50, 0}, {80, 80});
        UiImage* img = Paint(iconRt, colour, 40, false);
        if (SpriteRef sprite = Sprites::Find(icon)) img->sprite = sprite;
        RectTransform* textRt = Box(name + " Text", holder->transform(), {1.0f, 0.5f}, {-95, 0}, {170, 110});
        TextLabel* label = Write(textRt, "", h.fontSize, colour);
        return std::make_pair(holder, label);
    };
    auto [moves, movesText] = counter("Moves", top->transform(), {0.0f, 0.5f}, {150, 0}, h.movesIcon, h.accentColor);
    attrs->drawTmp = movesText;
    auto [prisoners, prisonerText] =
        counter("Prisoner", top->transform(), {1.0f, 0.5f}, {-150, 0}, h.capturesIcon, h.textColor);
    attrs->prisonerHolder = prisoners->gameObject();
    attrs->prisonerTmp = prisonerText;
    auto [boss, bossText] = counter("Boss", area, {1.0f, 1.0f}, {-164, -260}, h.bossIcon, h.textColor);
    Paint(boss, h.panelColor, 30);
    attrs->bossHolder = boss->gameObject();
    attrs->bossTmp = bossText;
    layout->bossHolder = boss;
    gm->movesLeftUI = attrs;

    // Rows of small round buttons other screens add to the top corners.
    layout->leftSlot = Box("HUD Buttons Left", area, {0.0f, 1.0f}, {0, 0}, {100, 110});
    layout->rightSlot = Box("HUD Buttons Right", area, {1.0f, 1.0f}, {0, 0}, {100, 110});

    // The rope gauge.
    const auto& g = c.ropeGauge;
    RectTransform* gauge = Box("Rope Gauge", area, {0.5f, 0.0f}, {0, 150}, {900, 70});
    layout->gauge = gauge;
    auto* bar = gauge->gameObject()->AddComponent<Korvane::LevelProgressBar>();
    auto* slider = gauge->gameObject()->AddComponent<Slider>();
    slider->transition = Selectable::Transition::None;  // a gauge, not a control: no tint
    // Keeps a finger from dragging the value, which is to be changed from code only.
    slider->SetInteractable(false);
    // The back takes presses: a finger starting a drawing on the gauge is on the HUD.
    Paint(Fill("Rope Gauge Back", gauge->transform()), g.backColor, 35);
    RectTransform* fill = Fill("Rope Gauge Fill", gauge->transform());
    UiImage* fillImg = Paint(fill, g.fillColor, 35, false);
    fillImg->type = UiImage::Type::Filled;
    fillImg->fillMethod = UiImage::FillMethod::Horizontal;
    fillImg->fillOrigin = UiImage::Left;
    slider->fillRect = fill;
    slider->targetGraphic = fillImg;
    // The maximum goes first, so the full rope length is already within range when the value is
    // set; the gauge starts full.
    slider->SetMaxValue(c.skills.ropeLength);
    slider->SetValue(c.skills.ropeLength);
    bar->_progressSlider = slider;
    RectTransform* ropeText = Box("Rope Text", gauge->transform(), {0.5f, 1.0f}, {0, 85}, {600, 80});
    bar->_currentLevelNumber = Write(ropeText, "", h.fontSize * 0.8f, g.textColor);
    layout->gaugeText = ropeText;
    gm->ropeLengthProgress = bar;
    return layout;
}

BossTitle* BuildBossTitle(const GameConfig& c, Transform* canvas) {
    const auto& b = c.bossTitle;
    RectTransform* rootRt = Fill("Boss Title", canvas);
    auto* title = rootRt->gameObject()->AddComponent<BossTitle>();
    title->animateDuration = b.animateDuration;
    title->animateDelay = b.animateDelay;
    // The component stays on the active root while this child is shown and hidden, so it is not
    // switched off along with its own banner.
    RectTransform* holder = Fill("Boss Banner", rootRt->transform());
    title->holder = holder->gameObject();
    // Bars run from edge to edge of the screen, whatever its width.
    auto bar = [&](const char* name, float y, int origin) {
        RectTransform* rt = CreateUiObject(name, holder->transform());
        // With the anchors on both side edges, a width delta of 0 gives the full width of the
        // parent.
        rt->SetAnchors({0, 0.5f}, {1, 0.5f});
        rt->SetAnchoredPosition({0, y});
        rt->SetSizeDelta({0, 90});
        UiImage* img = Paint(rt, b.barColor, 0, false);
        img->type = UiImage::Type::Filled;
        img->fillMethod = UiImage::FillMethod::Horizontal;
        img->fillOrigin = origin;
        // Empty at first. The origins passed in differ, so the top bar grows from the left and the
        // bottom one from the right.
        img->SetFillAmount(0);
        return img;
    };
    // At 160 and -160 with a height of 90, the bars leave 115 free on either side of the middle,
    // 15 more than half the text box.
    title->top = bar("Boss Bar Top", 160, UiImage::Left);
    title->bottom = bar("Boss Bar Bottom", -160, UiImage::Right);
    Write(Box("Boss Banner Text", holder->transform(), {0.5f, 0.5f}, {0, 0}, {1000, 200}), b.text, 130, b.textColor);
    holder->gameObject()->SetActive(false);
    return title;
}

// The root is returned active, unlike an end screen, so hiding it is up to the component or the
// caller.
ContentErrorPanel* BuildErrorPanel(const GameConfig& c, Transform* canvas) {
    const auto& e = c.contentError;
    RectTransform* rootRt = Fill("Content Error", canvas);
    Raise(rootRt, kPanelLayer);
    Paint(rootRt, e.panelColor);
    auto* panel = rootRt->gameObject()->AddComponent<ContentErrorPanel>();
    TextLabel* title =
        Write(Box("Content Error Title", rootRt->transform(), {0.5f, 0.5f}, {0, 400}, {960, 160}), e.title, 80,
              e.textColor);
    title->enableWordWrapping = true;
    // Covers 300 down to -180, between the title's lower edge at 320 and the button's top at -295,
    // so a long message has room to wrap.
    TextLabel* msg = Write(Box("Content Error Text", rootRt->transform(), {0.5f, 0.5f}, {0, 60}, {960, 480}), "", 44,
                           e.textColor);
    msg->enableWordWrapping = true;
    panel->messageText = msg;
    panel->retryButton = MakeButton("ContentRetryButton", rootRt->transform(), {0, -380}, e.buttonText, e.buttonColor,
                                    e.textColor);
    return panel;
}

void BuildSceneLoader(const GameConfig& c) {
    // Survives reloads; the copy each reload builds removes itself.
    const auto& l = c.sceneLoader;
    // A canvas of its own and not a child of the scene's, so that it can outlive the scene on a
    // reload.
    Canvas* canvas = CreateCanvas("Scene Loader", 100);
    canvas->gameObject()->AddComponent<FitCanvasToScreen>();
    auto* loader = canvas->gameObject()->AddComponent<Korvane::SceneLoader>();
    loader->_showProgress = l.showProgress;
    Transform* root = canvas->transform();
    RectTransform* group = Fill("Loading Group", root);
    loader->_loadingGroup = group->gameObject();
    Paint(group, l.backColor);

    RectTransform* barRt = Box("Loading Bar", group->transform(), {0.5f, 0.5f}, {0, -200}, {800, 60});
    loader->_loadingBar = barRt->gameObject();
    // The bar's own colour at a quarter of full opacity, so the unfilled part shows as a faint
    // track.
    Paint(Fill("Loading Bar Back", barRt->transform()), Color(l.barColor.r, l.barColor.g, l.barColor.b, 0.25f), 30,
          false);
    UiImage* progress = Paint(Fill("Loading Bar Fill", barRt->transform()), l.barColor, 30, false);
    progress->type = UiImage::Type::Filled;
    progress->fillMethod = UiImage::FillMethod::Horizontal;
    progress->SetFillAmount(0);
    loader->_progressBar = progress;
    loader->_progressText =
        Write(Box("Loading Text", barRt->transform(), {0.5f, 0.5f}, {0, 110}, {800, 100}), "Loading 0%", 56, l.textColor);
    // Bar and circle are switched off one by one inside a group that is switched off too, so
    // showing either takes two steps: the group and the part itself.
    barRt->gameObject()->SetActive(false);

    RectTransform* circle = Box("Loading Circle", group->transform(), {0.5f, 0.5f}, {0, 0}, {220, 220});
    UiImage* ring = Paint(circle, l.barColor, 110, false);
    if (SpriteRef s = Sprites::Find("Circle")) ring->sprite = s;
    ring->type = UiImage::Type::Filled;
    ring->fillMethod = UiImage::FillMethod::Radial360;
    // The missing fifth, 72 degrees, makes a rotation visible; a full ring would look the same at
    // every angle.
    ring->SetFillAmount(0.8f);
    loader->_loadingCircle = circle->gameObject();
    loader->_progressCircle = circle->transform();
    circle->gameObject()->SetActive(false);
    group->gameObject()->SetActive(false);
}

Korvane::TransitionManager* BuildTransition(const GameConfig& c, Transform* canvas) {
    auto* transition = canvas->gameObject()->AddComponent<Korvane::TransitionManager>();
    // The config's type must match one of the TransitionType values, since the cast passes it on
    // unchecked.
    transition->_type = static_cast<Korvane::TransitionManager::TransitionType>(c.transition.type);
    // A canvas of its own sorted over the coin counter's, which draws over end screens.
    RectTransform* panel = Fill("Transition Panel", canvas);
    Raise(panel, kTransitionLayer);
    transition->_transitionPanel = panel->gameObject();
    transition->_transitionImage = Paint(Fill("Transition Image", panel->transform()), c.transition.color);
    panel->gameObject()->AddComponent<GameStartBinding>();
    return transition;
}
