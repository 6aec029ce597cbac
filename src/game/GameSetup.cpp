/*
 * Builds the gameplay scene in code from a loaded GameConfig: the objects, their components and
 * the references between them. RegisterGame hands the world a builder that holds the options; each
 * run loads the config and makes either the full scene or, when loading fails, just a camera, an
 * event system and the error panel. In the full scene the GameManager comes first and acts as the
 * hub: later steps store what they make in its fields, and the end-screen buttons subscribe to it.
 * Several steps read what an earlier one stored, and the order of canvas children is also their
 * drawing order, so calls cannot be reordered freely.
 */
#include "game/GameSetup.h"

#include "camera/CameraRig.h"
#include "core/GameObject.h"
#include "core/Resources.h"
#include "core/World.h"
#include "economy/CurrencyManager.h"
#include "economy/EconomyUi.h"
#include "economy/UpgradeShop.h"
#include "game/EnvironmentManager.h"
#include "game/GameConfig.h"
#include "game/GameReport.h"
#include "game/GameManager.h"
#include "game/LevelManager.h"
#include "game/LevelRecords.h"
#include "game/LevelTemplates.h"
#include "npc/Area_Bound.h"
#include "npc/PoofEffect.h"
#include "render/Mesh.h"
#include "rope/DrawRope.h"
#include "rope/RopeContent.h"
#include "scene/Camera.h"
#include "scene/Renderers.h"
#include "services/Log.h"
#include "tutorial/Tutorial.h"
#include "tutorial/TutorialOverlay.h"
#include "ui/BossTitle.h"
#include "ui/Canvas.h"
#include "ui/ContentErrorPanel.h"
#include "ui/Controls.h"
#include "ui/EventSystem.h"
#include "ui/GameStartBinding.h"
#include "ui/Graphic.h"
#include "ui/LevelEndScreen.h"
#include "ui/LevelProgressBar.h"
#include "ui/SceneLoader.h"
#include "services/DynamicGraphicsQuality.h"
#include "widgets/ButtonAnimator.h"
#include "widgets/FPSCounter.h"
#include "widgets/ScrollingUVs.h"
#include "ui/TextLabel.h"
#include "ui/TransitionManager.h"
#include "ui/UI_Attributes.h"
#include "ui/Ui_Raycast.h"

namespace {
// --- interface building blocks (canvas units of the 1080x1920 portrait reference) ---

RectTransform* Box(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos, Vector2 size) {
    // Both anchors are one point, so the size delta is the full size and pos runs from that point
    // to the centre of the box. "Top Bar", anchored to the top edge at y -120 with height 150,
    // covers 45 to 195 units below that edge.
    RectTransform* rt = CreateUiObject(name, parent);
    rt->SetAnchors(anchor, anchor);
    rt->SetPivot({0.5f, 0.5f});
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    return rt;
}

RectTransform* Fill(const std::string& name, Transform* parent) {
    RectTransform* rt = CreateUiObject(name, parent);
    rt->Stretch();
    return rt;
}

UiImage* Paint(RectTransform* rt, Color c, float cornerRadius = 0) {
    auto* img = rt->gameObject()->AddComponent<UiImage>();
    img->color = c;
    img->cornerRadius = cornerRadius;
    return img;
}

// Raycasts are off unless asked for, so a label that fills a button, as in MakeButton, leaves the
// press to the button under it.
TextLabel* Write(RectTransform* rt, const std::string& text, float size, Color c, bool raycast = false) {
    auto* t = rt->gameObject()->AddComponent<TextLabel>();
    t->SetText(text);
    t->fontSize = size;
    t->color = c;
    t->raycastTarget = raycast;
    return t;
}

SpriteRef CoinSprite() { return Sprites::Find("Coin"); }

Button* MakeButton(const std::string& name, Transform* parent, Vector2 pos, const std::string& text, Color colour,
                   Color textColour) {
    // Callers choose only the offset from the parent's centre; the size is fixed. No action is
    // attached here: the end screens subscribe through a ButtonAnimator, while the error panel
    // receives the button in a field.
    RectTransform* rt = Box(name, parent, {0.5f, 0.5f}, pos, {520, 170});
    Paint(rt, colour, 40);
    auto* b = rt->gameObject()->AddComponent<Button>();
    Write(Fill(name + " Label", rt->transform()), text, 72, textColour);
    return b;
}

// --- scene parts ---

void BuildWorld(const GameConfig& c, EnvironmentManager* env) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform()->SetPosition(c.camera.position);
    camGo->transform()->SetEulerAngles(c.camera.rotation);
    auto* cam = camGo->AddComponent<Camera>();
    cam->fieldOfView = c.camera.fieldOfView;
    cam->backgroundColor = c.camera.background;

    GameObject* light = GameObject::Create("Directional Light");
    light->transform()->SetEulerAngles({50, -30, 0});
    light->AddComponent<Light>();

    GameObject* envGo = env->gameObject();
    // One mesh serves all the ground variants, because they differ only in the colour of their own
    // renderer's material.
    auto plane = std::make_shared<Mesh>(MeshGen::Plane(c.environment.arenaSize.x, c.environment.arenaSize.y, 4, 6));
    for (const auto& g : c.environment.grounds) {
        GameObject* ground = GameObject::Create(g.name, envGo->transform());
        auto* mr = ground->AddComponent<MeshRenderer>();
        mr->SetMesh(plane);
        mr->material.SetMainColor(g.color);
        mr->material.outline = false;
        // The list keeps the config's order, which matters because index 0 is the variant left
        // active when the random pick is off. With three grounds, 1 and 2 are then switched off;
        // with the pick on, all three leave this function active.
        env->ground.emplace_back(ground);
    }
    // Without a random pick the first variant is the ground.
    for (size_t i = 1; i < env->ground.size(); ++i)
        if (!c.environment.randomGround) env->ground[i]->SetActive(false);
}

// Serves both outcomes: `win` selects the names, colours, texts, button action and confetti.
// Pieces are left in their opening state (scaled, transparent or inactive), and the screen
// component gets a reference to each one that has to change later.
Korvane::GenericEndScreen* BuildEndScreen(const GameConfig& c, Transform* canvas, bool win, GameManager* gm) {
    const auto& e = c.endScreens;
    RectTransform* root = Fill(win ? "Win Screen" : "Lose Screen", canvas);
    auto* screen = root->gameObject()->AddComponent<Korvane::GenericEndScreen>();
    screen->isWinScreen = win;
    screen->_rootCanvasGroup = root->gameObject()->AddComponent<CanvasGroup>();
    Paint(Fill("Dim", root->transform()), e.dimColor);

    RectTransform* scale = Box("Scale Container", root->transform(), {0.5f, 0.5f}, {0, 260}, {1000, 520});
    scale->transform()->SetLocalScale(Vector3(e.scaleStart));
    screen->_scaleContainer = scale->transform();

    RectTransform* banner = Box("Banner", scale->transform(), {0.5f, 0.5f}, {e.bannerStartX, 0}, {1000, 420});
    screen->_banner = banner;
    // Made before the plate so that it lies behind it. At 1160x580 around a 1000x420 banner it
    // sticks out 80 units on every side.
    RectTransform* glow = Box("Glow", banner->transform(), {0.5f, 0.5f}, {0, 0}, {1160, 580});
    screen->_glow = Paint(glow, e.glowColor, 120);
    glow->gameObject()->SetActive(false);
    UiImage* plate = Paint(Fill("Banner Plate", banner->transform()), win ? e.winBannerColor : e.loseBannerColor, 48);
    plate->raycastTarget = false;
    RectTransform* shine = Fill("Shine", banner->transform());
    UiImage* shineImg = Paint(shine, Color(1, 1, 1, 0.18f), 48);
    shineImg->raycastTarget = false;
    auto* scroll = shine->gameObject()->AddComponent<Korvane::ScrollingUVs>();
    scroll->_uvAnimationRate = {e.shineSpeed, 0};
    // Starts disabled, so the shine holds still until the component is switched on.
    scroll->SetEnabled(false);
    screen->_scrollingShine = scroll;
    RectTransform* content = Fill("Banner Content", banner->transform());
    // The group sits on the content and not on the banner, so alpha 0 hides the header text while
    // plate and glow keep their own visibility.
    screen->_bannerCanvasGroup = content->gameObject()->AddComponent<CanvasGroup>();
    screen->_bannerCanvasGroup->SetAlpha(0);
    screen->headerText = Write(Fill(win ? "Win Header" : "Lose Header", content->transform()), "", 110, e.textColor);

    RectTransform* money = Box(win ? "Win Coins" : "Lose Coins", root->transform(), {0.5f, 0.5f}, {0, -120}, {600, 120});
    screen->_moneyEarnedCanvasGroup = money->gameObject()->AddComponent<CanvasGroup>();
    screen->_moneyEarnedCanvasGroup->SetAlpha(0);
    // The row centres the coin line without stretching it, and the fitter makes the row as wide as
    // its content, so the amount stays centred however many digits it has.
    auto* row = money->gameObject()->AddComponent<HorizontalLayoutGroup>();
    row->childAlignment = TextAnchor::MiddleCenter;
    row->childForceExpandWidth = false;
    auto* fit = money->gameObject()->AddComponent<ContentSizeFitter>();
    fit->horizontalFit = ContentSizeFitter::FitMode::PreferredSize;
    screen->moneyEarnedTransform = money;
    RectTransform* line = CreateUiObject(win ? "Win Coin Line" : "Lose Coin Line", money->transform());
    TextLabel* coinText = Write(line, "", 90, e.textColor);
    coinText->enableWordWrapping = false;
    // A missing sprite only leaves the label's sprite list empty; the screen is still built.
    if (SpriteRef coin = CoinSprite()) coinText->sprites.push_back(coin);
    screen->moneyEarnedText = coinText;

    // A child of the root and not of the scale container, so scaling the banner does not scale the
    // button.
    Button* b = MakeButton(win ? "NextButton" : "RetryButton", root->transform(), {0, -420},
                           win ? e.nextButtonText : e.retryButtonText, e.buttonColor, e.textColor);
    // MakeButton returns it at full size; zero scale hides it until something scales this
    // transform up.
    b->transform()->SetLocalScale(Vector3(0));
    screen->interactionButton = b->transform();
    // The press animation plays first; the button's action follows it.
    auto* anim = b->gameObject()->AddComponent<Korvane::ButtonAnimator>();
    if (win)
        anim->_onClickEvents.Subscribe(gm, &GameManager::NextButtonClicked);
    else
        anim->_onClickEvents.Subscribe(gm, &GameManager::RetryButtonClicked);

    if (win) {
        // Made for the win screen alone. The lose screen's _confetti is not set here, so code that
        // uses the field has to allow for that.
        GameObject* confetti = GameObject::Create("Confetti", root->transform());
        auto* ps = confetti->AddComponent<ParticleSystem>();
        ps->desc.burstCount = 80;
        ps->desc.startSpeed = 9;
        ps->desc.gravity = 0.6f;
        ps->desc.startLifetime = 2.0f;
        ps->desc.startColor = e.glowColor;
        ps->desc.unscaledTime = false;
        // Inactive, so the burst waits until the object is switched on.
        confetti->SetActive(false);
        screen->_confetti = confetti;
    }
    // Done last, once every reference is in place. The caller keeps the returned pointer, so the
    // inactive screen can be reached without a search.
    root->gameObject()->SetActive(false);
    return screen;
}

// Leaves three results in the GameManager: movesLeftUI, ropeLengthProgress and levelLoaded.
// BuildGameplayScene later passes ropeLengthProgress on to the shop, so this has to run before
// that.
void BuildHud(const GameConfig& c, Transform* canvas, GameManager* gm) {
    const auto& h = c.hud;
    RectTransform* hud = Fill("HUD", canvas);
    auto* attrs = hud->gameObject()->AddComponent<UI_Attributes>();

    RectTransform* top = Box("Top Bar", hud->transform(), {0.5f, 1.0f}, {0, -120}, {1000, 150});
    Paint(top, h.panelColor, 40)->raycastTarget = false;
    attrs->levelNumber = Write(Box("Level Label", top->transform(), {0.5f, 0.5f}, {0, 0}, {420, 120}), "", h.fontSize * 1.2f,
                               h.textColor);

    // A counter: an icon and its text side by side.
    auto counter = [&](const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                       const std::string& icon, Color colour) {
        // The holder is 280 wide. The icon, centred 45 from the left, covers 5 to 85; the text,
        // centred 95 from the right and 190 wide, covers 90 to 280. They stay 5 units apart, so a
        // change to one width needs a matching change to the other.
        RectTransform* holder = Box(name + " Holder", parent, anchor, pos, {280, 120});
        RectTransform* iconRt = Box(name + " Icon", holder->transform(), {0.0f, 0.5f}, {45, 0}, {80, 80});
        UiImage* img = Paint(iconRt, colour, 40);
        img->raycastTarget = false;
        // Without a sprite the image stays a plain disc in the counter's colour, as a radius of 40
        // rounds an 80x80 square fully.
        if (SpriteRef sprite = Sprites::Find(icon)) img->sprite = sprite;
        RectTransform* textRt = Box(name + " Text", holder->transform(), {1.0f, 0.5f}, {-95, 0}, {190, 120});
        TextLabel* label = Write(textRt, "", h.fontSize, colour);
        label->enableWordWrapping = false;
        // Both are returned because the prisoner and boss counters store their holder as well as
        // their text; the moves counter stores the text alone.
        return std::make_pair(holder, label);
    };
    auto [moves, movesText] = counter("Moves", top->transform(), {0.0f, 0.5f}, {160, 0}, h.movesIcon, h.accentColor);
    attrs->drawTmp = movesText;
    auto [prisoners, prisonerText] =
        counter("Prisoner", top->transform(), {1.0f, 0.5f}, {-160, 0}, h.capturesIcon, h.textColor);
    attrs->prisonerHolder = prisoners->gameObject();
    attrs->prisonerTmp = prisonerText;
    // Hangs from the HUD's top right corner and not from the top bar. Centred 260 down and 120
    // high, it covers 200 to 320, just clear of the bar's lower edge at 195.
    auto [boss, bossText] = counter("Boss", hud->transform(), {1.0f, 1.0f}, {-190, -260}, h.bossIcon, h.textColor);
    // The panel image goes on the holder itself, so it lies behind the icon and text although it
    // is added after them.
    Paint(boss, h.panelColor, 30)->raycastTarget = false;
    attrs->bossHolder = boss->gameObject();
    attrs->bossTmp = bossText;
    gm->movesLeftUI = attrs;

    // The rope gauge along the bottom.
    const auto& g = c.ropeGauge;
    RectTransform* gauge = Box("Rope Gauge", hud->transform(), {0.5f, 0.0f}, {0, 150}, {900, 70});
    auto* bar = gauge->gameObject()->AddComponent<Korvane::LevelProgressBar>();
    auto* slider = gauge->gameObject()->AddComponent<Slider>();
    slider->transition = Selectable::Transition::None;  // a gauge, not a control: no tint
    slider->SetInteractable(false);
    UiImage* back = Paint(Fill("Rope Gauge Back", gauge->transform()), g.backColor, 35);
    back->raycastTarget = false;
    RectTransform* fill = Fill("Rope Gauge Fill", gauge->transform());
    UiImage* fillImg = Paint(fill, g.fillColor, 35);
    // A filled image shows just a share of its width, here measured from the left, so the gauge
    // empties towards the left as the slider's value drops.
    fillImg->type = UiImage::Type::Filled;
    fillImg->fillMethod = UiImage::FillMethod::Horizontal;
    fillImg->fillOrigin = UiImage::Left;
    fillImg->raycastTarget = false;
    slider->fillRect = fill;
    slider->targetGraphic = fillImg;
    // The maximum goes first so that the value set next is already within the slider's range. Both
    // are the configured rope length, so the gauge starts full.
    slider->SetMaxValue(c.skills.ropeLength);
    slider->SetValue(c.skills.ropeLength);
    bar->_progressSlider = slider;
    bar->_currentLevelNumber =
        Write(Box("Rope Text", gauge->transform(), {0.5f, 1.0f}, {0, 50}, {600, 80}), "", h.fontSize * 0.8f, g.textColor);
    gm->ropeLengthProgress = bar;

    // A faint label in the bottom left corner, in the HUD's text colour at 35% opacity.
    TextLabel* dev = Write(Box("Level Loaded", hud->transform(), {0.0f, 0.0f}, {60, 40}, {100, 50}), "", 28,
                           Color(h.textColor.r, h.textColor.g, h.textColor.b, 0.35f));
    gm->levelLoaded = dev;
}

// The component sits on the root, which stays active, while everything visible hangs under the
// holder, which starts inactive. The title can therefore be shown and hidden through the holder
// without switching off its own component.
BossTitle* BuildBossTitle(const GameConfig& c, Transform* canvas) {
    const auto& b = c.bossTitle;
    RectTransform* rootRt = Fill("Boss Title", canvas);
    auto* title = rootRt->gameObject()->AddComponent<BossTitle>();
    title->animateDuration = b.animateDuration;
    title->animateDelay = b.animateDelay;
    RectTransform* holder = Fill("Boss Banner", rootRt->transform());
    title->holder = holder->gameObject();
    // `origin` is the side a bar fills from; the top one takes the left and the bottom one the
    // right, so they grow in opposite directions. At y 160 and -160 with height 90 their inner
    // edges lie at 115 and -115, which leaves 15 units on each side of the 200-high text box.
    auto bar = [&](const char* name, float y, int origin) {
        UiImage* img = Paint(Box(name, holder->transform(), {0.5f, 0.5f}, {0, y}, {1080, 90}), b.barColor);
        img->type = UiImage::Type::Filled;
        img->fillMethod = UiImage::FillMethod::Horizontal;
        img->fillOrigin = origin;
        // Starts empty, so showing the holder alone does not show the bars; their fill has to be
        // raised too.
        img->SetFillAmount(0);
        img->raycastTarget = false;
        return img;
    };
    title->top = bar("Boss Bar Top", 160, UiImage::Left);
    title->bottom = bar("Boss Bar Bottom", -160, UiImage::Right);
    Write(Box("Boss Banner Text", holder->transform(), {0.5f, 0.5f}, {0, 0}, {1000, 200}), b.text, 130, b.textColor);
    holder->gameObject()->SetActive(false);
    return title;
}

// Returned active. BuildBrokenScene shows it at once, while BuildGameplayScene switches it off and
// keeps it in the GameManager for later errors.
ContentErrorPanel* BuildErrorPanel(const GameConfig& c, Transform* canvas) {
    const auto& e = c.contentError;
    RectTransform* rootRt = Fill("Content Error", canvas);
    Paint(rootRt, e.panelColor);
    auto* panel = rootRt->gameObject()->AddComponent<ContentErrorPanel>();
    Write(Box("Content Error Title", rootRt->transform(), {0.5f, 0.5f}, {0, 400}, {960, 160}), e.title, 80, e.textColor);
    TextLabel* msg = Write(Box("Content Error Text", rootRt->transform(), {0.5f, 0.5f}, {0, 60}, {960, 480}), "", 44,
                           e.textColor);
    panel->messageText = msg;
    panel->retryButton = MakeButton("ContentRetryButton", rootRt->transform(), {0, -380}, e.buttonText, e.buttonColor,
                                    e.textColor);
    return panel;
}

void BuildSceneLoader(const GameConfig& c) {
    // Survives reloads; the copy each reload builds removes itself.
    const auto& l = c.sceneLoader;
    Canvas* canvas = CreateCanvas("Scene Loader", 100);
    auto* loader = canvas->gameObject()->AddComponent<Korvane::SceneLoader>();
    loader->_showProgress = l.showProgress;
    Transform* root = canvas->transform();
    // The group, the bar and the circle each start inactive. To see the bar, both the group and
    // the bar have to be switched on, and likewise for the circle.
    RectTransform* group = Fill("Loading Group", root);
    loader->_loadingGroup = group->gameObject();
    Paint(group, l.backColor);

    RectTransform* barRt = Box("Loading Bar", group->transform(), {0.5f, 0.5f}, {0, -200}, {800, 60});
    loader->_loadingBar = barRt->gameObject();
    // The track is the bar's own colour at a quarter of full opacity, so one config colour sets
    // both.
    Paint(Fill("Loading Bar Back", barRt->transform()), Color(l.barColor.r, l.barColor.g, l.barColor.b, 0.25f), 30);
    UiImage* progress = Paint(Fill("Loading Bar Fill", barRt->transform()), l.barColor, 30);
    progress->type = UiImage::Type::Filled;
    progress->fillMethod = UiImage::FillMethod::Horizontal;
    progress->SetFillAmount(0);
    loader->_progressBar = progress;
    // A child of the bar, so it shows and hides with it. The starting text agrees with the empty
    // fill set above.
    loader->_progressText =
        Write(Box("Loading Text", barRt->transform(), {0.5f, 0.5f}, {0, 110}, {800, 100}), "Loading 0%", 56, l.textColor);
    barRt->gameObject()->SetActive(false);

    RectTransform* circle = Box("Loading Circle", group->transform(), {0.5f, 0.5f}, {0, 0}, {220, 220});
    UiImage* ring = Paint(circle, l.barColor, 110);
    if (SpriteRef s = Sprites::Find("Circle")) ring->sprite = s;
    ring->type = UiImage::Type::Filled;
    ring->fillMethod = UiImage::FillMethod::Radial360;
    // The missing fifth leaves a gap of 72 degrees in the ring, which makes its rotation visible.
    ring->SetFillAmount(0.8f);
    loader->_loadingCircle = circle->gameObject();
    loader->_progressCircle = circle->transform();
    circle->gameObject()->SetActive(false);
    group->gameObject()->SetActive(false);
}

// Only the error panel, when the scene's own settings cannot be read.
void BuildBrokenScene(const std::string& error) {
    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->AddComponent<Camera>();
    // The retry button needs an event system to receive presses, even in this minimal scene.
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    // The loaded settings cannot be used here, so the panel gets fixed ones. BuildErrorPanel reads
    // nothing but contentError, so the rest can stay at its defaults. The values are given by
    // position: swapping two of the three colours would still compile.
    GameConfig plain;
    plain.contentError = {"Content problem", "RETRY", Color(0.08f, 0.09f, 0.11f, 1), Color::White(),
                          Color(0.25f, 0.45f, 0.85f, 1)};
    Canvas* canvas = CreateCanvas("Canvas", 0);
    BuildErrorPanel(plain, canvas->transform())->Show(error);
}
}  // namespace

// Runs on every load of the gameplay scene and reads the config afresh each time, so a reload
// after a content error can succeed.
void BuildGameplayScene(const GameOptions& options) {
    GameConfigResult loaded = LoadGameConfig();
    if (!loaded.error.empty()) {
        Log::Error(loaded.error);
        // The scene is reported ready first and the error second, so a listener hears of both.
        // This path creates no GameManager, and code that runs afterwards has to cope without one.
        GameReport::NotifySceneReady({"Gameplay", kGameplaySceneIndex, {}});
        GameReport::NotifyContentError(loaded.error);
        BuildBrokenScene(loaded.error);
        return;
    }
    // Refers into the local `loaded`, so no component may keep a pointer or reference to it beyond
    // this function; what they need has to be copied.
    const GameConfig& c = loaded.value;

    // Records and the flow controller.
    GameObject* game = GameObject::Create("Game Manager");
    auto* gm = game->AddComponent<GameManager>();
    // The option wins whenever it is set, even to 0: with an option of 0 and a config value of 3,
    // the level is 0. The config counts only when the option is empty.
    gm->_testLevel = options.testLevel.value_or(c.gameManager.testLevel);
    gm->_maxLevels = c.gameManager.maxLevels;
    gm->allowSpawnLevel = c.gameManager.allowSpawnLevel;
    gm->levelStarted = c.gameManager.levelStarted;
    gm->levelEnded = c.gameManager.levelEnded;
    gm->allowRopeDraw = c.gameManager.allowRopeDraw;
    auto* levels = game->AddComponent<_Levels>();
    levels->levels = c.levels;
    gm->levels = levels;
    auto* upgraded = game->AddComponent<Upgraded_Data>();
    upgraded->movesOwned = c.skills.movesOwned;
    upgraded->ropeLength = c.skills.ropeLength;
    auto* skills = game->AddComponent<LevelData>();
    skills->drawMoveLimit = c.skills.drawMoveLimit;
    // The move limit lives in LevelData, while owned moves and rope length are reached through
    // this link. The GameManager and the shop are given the same LevelData, so both see one set of
    // values.
    skills->upgradeData = upgraded;
    gm->skillData = skills;

    GameObject* rules = GameObject::Create("Level Manager");
    auto* lm = rules->AddComponent<LevelManager>();
    lm->winPanelDelay = c.levelManager.winPanelDelay;
    lm->drawMoves = c.levelManager.drawMoves;

    GameObject* economy = GameObject::Create("Economy");
    auto* currency = economy->AddComponent<CurrencyManager>();
    currency->multiplier = c.coinMultiplier;
    auto* shop = economy->AddComponent<UpgradeShop>();
    shop->levelData = skills;
    gm->upgradeManager = shop;

    auto* tutorial = GameObject::Create("Tutorial")->AddComponent<Tutorial>();
    tutorial->tutorialPrefKey = c.tutorialPrefKey;
    gm->tutorial = tutorial;

    gm->drawRope = GameObject::Create("Draw Rope")->AddComponent<DrawRope>();
    // Extends the DrawRope stored on the line above, so it has to come after it.
    AddRopeDrawing(gm->drawRope.get());
    GameObject::Create("Effects")->AddComponent<PoofEffect>();
    gm->areaBound = GameObject::Create("Area Bound")->AddComponent<Area_Bound>();

    // World and cameras.
    auto* env = GameObject::Create("Environment")->AddComponent<EnvironmentManager>();
    env->randomGround = c.environment.randomGround;
    gm->_environmentManager = env;
    BuildWorld(c, env);
    // Finds the camera by the name BuildWorld gave it, so BuildWorld has to run first and the two
    // names have to match.
    CameraRig camRig = BuildCameraRig(GameObject::Find("Main Camera"));
    gm->cameraManager = camRig.manager;
    gm->cameraPinchZoom = camRig.pinchZoom;

    // Interface.
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    Canvas* canvas = CreateCanvas("Canvas", 0);
    auto* raycast = canvas->gameObject()->AddComponent<Ui_Raycast>();
    // Looks up the raycaster already on the canvas and does not add a second one.
    raycast->m_Raycaster = canvas->gameObject()->GetComponent<GraphicRaycaster>();
    // From here to the transition panel, call order is drawing order: the HUD lies lowest, then
    // economy, tutorial, boss title, end screens, error panel and FPS label.
    BuildHud(c, canvas->transform(), gm);
    BuildEconomyUi(canvas->transform(), currency, shop);
    BuildTutorialOverlay(tutorial, canvas->transform());
    gm->bossTitle = BuildBossTitle(c, canvas->transform());
    gm->_winScreen = BuildEndScreen(c, canvas->transform(), true, gm);
    gm->_loseScreen = BuildEndScreen(c, canvas->transform(), false, gm);
    ContentErrorPanel* errorPanel = BuildErrorPanel(c, canvas->transform());
    errorPanel->gameObject()->SetActive(false);
    gm->contentErrorPanel = errorPanel;
    Korvane::AddFpsLabel(canvas->transform());
    // One quality controller for the whole run: levels are shorter than its sampling
    // interval, so one made per scene would never decide.
    if (!FindObjectOfType<Korvane::DynamicGraphicsQuality>(true)) {
        GameObject* quality = GameObject::Create("Graphics Quality");
        // Keeps the object across scene loads, so the search in the next build finds it and skips
        // this block.
        DontDestroyOnLoad(quality);
        quality->AddComponent<Korvane::DynamicGraphicsQuality>();
    }
    // The shop and the GameManager share one gauge. BuildHud sets the field, so this cannot move
    // above that call.
    shop->ropeLengthProgress = gm->ropeLengthProgress;

    // The transition panel is the canvas's last child: drawn over everything, and it
    // takes presses while it is up.
    auto* transition = canvas->gameObject()->AddComponent<Korvane::TransitionManager>();
    // The config holds the type as a plain value, so its numbering has to stay in step with the
    // enumerators.
    transition->_type = static_cast<Korvane::TransitionManager::TransitionType>(c.transition.type);
    RectTransform* panel = Fill("Transition Panel", canvas->transform());
    transition->_transitionPanel = panel->gameObject();
    transition->_transitionImage = Paint(Fill("Transition Image", panel->transform()), c.transition.color);
    panel->gameObject()->AddComponent<GameStartBinding>();
    gm->_transitionManager = transition;

    // Uses a canvas of its own, so the transition panel remains the last child of the game canvas.
    BuildSceneLoader(c);
}

// Resources are prepared and the cache emptied before the scene can be built. The builder captures
// the options by value because it runs later, and again on each reload, when the caller's
// reference may be gone.
void RegisterGame(World& world, const GameOptions& options) {
    EnsureGameResources();
    Resources::ClearCache();
    world.RegisterScene(kGameplaySceneIndex, {"Gameplay", [options] { BuildGameplayScene(options); }});
}
