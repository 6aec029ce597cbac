/*
 * Checks how touches travel through the interface: which objects lie under a point, which of them
 * takes the press, and what buttons and sliders then do. Tests build boxes on a canvas, queue
 * touch input, and call Frame so that the event system handles it; nothing reacts before that
 * frame. ClickObject and ClickAt are the exception, as they click at once and report the result.
 * The hit order is tested first, because the button tests depend on it.
 */
#include <cmath>

#include "tests/ui/UiFixture.h"

namespace {
// A box at canvas offset (0, 0) has its middle at the screen point (540, 960), which is the point
// most checks here use.
struct UiEvents : UiFixture {
    UiImage* back = nullptr;
    UiImage* front = nullptr;
    const Vector2 centre{540, 960};

    // Both boxes share one centre, and front is on top because it is created later under the same
    // parent. In x, back covers 340 to 740 and front 490 to 590.
    void MakeStack() {
        back = Box("Back", Root(), {0, 0}, {400, 400});
        front = Box("Front", Root(), {0, 0}, {100, 100});
    }
};

// A button at canvas offset (0, 300): its centre is the screen point (540, 1260).
struct ButtonTest : UiFixture {
    Button* button = nullptr;
    int clicks = 0;
    const Vector2 centre{540, 1260};

    void SetUp() override {
        // The base set-up has to come first, since it provides the canvas that Root and Box build
        // on.
        UiFixture::SetUp();
        UiImage* img = Box("Buy", Root(), {0, 300}, {200, 100});
        button = img->gameObject()->AddComponent<Button>();
        button->onClick.Subscribe([this] { ++clicks; });
        Frame();
    }
};
}  // namespace

TEST_F(UiEvents, HitsListTopMostFirstAndFollowTheRules) {
    MakeStack();
    EXPECT_EQ(HitsAt(centre), (std::vector<GameObject*>{front->gameObject(), back->gameObject()}));
    // x = 690 lies beyond front but still within back.
    EXPECT_EQ(HitsAt(centre + Vector2(150, 0)), (std::vector<GameObject*>{back->gameObject()}));
    EXPECT_TRUE(HitsAt({10, 10}).empty());
    // A coordinate that is not a number must hit nothing instead of slipping through the bounds
    // comparisons.
    EXPECT_TRUE(HitsAt({std::nanf(""), 10}).empty());

    // Transparent still catches; only blocksRaycasts lets hits through a group.
    auto* group = front->gameObject()->AddComponent<CanvasGroup>();
    group->SetAlpha(0);
    front->color.a = 0;
    EXPECT_EQ(HitsAt(centre).front(), front->gameObject());
    group->blocksRaycasts = false;
    EXPECT_EQ(HitsAt(centre), (std::vector<GameObject*>{back->gameObject()}));
    // Each switch is put back before the next is tried, so a miss can have just one cause.
    group->blocksRaycasts = true;

    front->raycastTarget = false;
    EXPECT_EQ(HitsAt(centre), (std::vector<GameObject*>{back->gameObject()}));
    front->raycastTarget = true;
    front->gameObject()->SetActive(false);
    EXPECT_EQ(HitsAt(centre), (std::vector<GameObject*>{back->gameObject()}));
    front->gameObject()->SetActive(true);
    front->SetEnabled(false);
    EXPECT_EQ(HitsAt(centre), (std::vector<GameObject*>{back->gameObject()}));
}

TEST_F(UiEvents, GroupWithoutBlockingPassesItsWholeSubtree) {
    MakeStack();
    // The overlay is created last and fills its parent, so without the group its child would be
    // the first hit.
    RectTransform* overlay = CreateUiObject("Overlay", Root());
    overlay->Stretch();
    overlay->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    UiImage* deep = Box("Deep", overlay, {0, 0}, {50, 50});
    EXPECT_EQ(HitsAt(centre).front(), front->gameObject());
    // A group further down cannot switch hits back on under a non-blocking one.
    deep->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = true;
    EXPECT_EQ(HitsAt(centre).front(), front->gameObject());
    // ignoreParentGroups does.
    deep->GetComponent<CanvasGroup>()->ignoreParentGroups = true;
    EXPECT_EQ(HitsAt(centre).front(), deep->gameObject());
}

TEST_F(UiEvents, CanvasSortOrderDecidesWhatIsOnTop) {
    MakeStack();
    // Sort order -1 puts this canvas below the main one even though it was created later; its
    // full-size sheet is then the last hit.
    Canvas* popup = CreateCanvas("Popup", -1);
    UiImage* sheet = Box("Sheet", popup->rectTransform(), {0, 0}, {1080, 1920});
    EXPECT_EQ(HitsAt(centre).front(), front->gameObject());
    EXPECT_EQ(HitsAt(centre).back(), sheet->gameObject());
    popup->sortingOrder = 5;
    EXPECT_EQ(HitsAt(centre).front(), sheet->gameObject());
    // Sorting changes the order, not the set: sheet, front and back are all still hit.
    EXPECT_EQ(HitsAt(centre).size(), 3u);
    // A disabled canvas neither draws nor catches.
    popup->SetEnabled(false);
    EXPECT_EQ(HitsAt(centre).front(), front->gameObject());

    // A nested canvas sorted on its own lifts its subtree above later siblings.
    RectTransform* holder = CreateUiObject("Holder", back->rectTransform());
    holder->Stretch();
    Canvas* nested = holder->gameObject()->AddComponent<Canvas>();
    UiImage* badge = Box("Badge", holder, {0, 0}, {20, 20});
    // Until it overrides sorting, the nested canvas is ordered with its parent, so the badge stays
    // below front, a later sibling of back.
    EXPECT_EQ(HitsAt(centre).front(), front->gameObject());
    nested->overrideSorting = true;
    nested->sortingOrder = 1;
    EXPECT_EQ(HitsAt(centre).front(), badge->gameObject());
    EXPECT_EQ(HitsAt(centre).size(), 3u);
}

TEST_F(UiEvents, PointerOverInterfaceFollowsTheTouch) {
    MakeStack();
    Input::QueueTouchDown(0, centre);
    Frame();
    EXPECT_TRUE(events->IsPointerOverGameObject());
    EXPECT_TRUE(events->IsPointerOverGameObject(0));
    // No touch with id 3 is down, so the question for that finger is answered with false.
    EXPECT_FALSE(events->IsPointerOverGameObject(3));
    Input::QueueTouchMove(0, {20, 20});
    Frame();
    EXPECT_FALSE(events->IsPointerOverGameObject());
    EXPECT_EQ(EventSystem::current(), events);
}

TEST_F(ButtonTest, PressAndReleaseOnTheButtonClicksOnRelease) {
    Input::QueueTouchDown(0, centre);
    Frame();
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(button->currentState(), Selectable::State::Pressed);
    Frame(10);  // the tint fades in 0.1 s of real time
    EXPECT_EQ(button->targetGraphic->tint(), button->colors.pressedColor);
    // The button covers x 440 to 640 and y 1210 to 1310, so the release at (630, 1300) is near the
    // corner but inside.
    Input::QueueTouchUp(0, centre + Vector2(90, 40));  // still inside
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->isPressed());
    Frame(10);
    EXPECT_EQ(button->targetGraphic->tint(), button->colors.normalColor);
    // A tap that starts and ends inside one frame still clicks.
    Input::QueueTouchDown(0, centre);
    Input::QueueTouchUp(0, centre);
    Frame();
    EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, NoClickWhenReleasedElsewhereOrCancelled) {
    Input::QueueTouchDown(0, centre);
    Frame();
    // A finger that slides off ends the pressed look, yet the press is remembered: the block below
    // moves back on before release and gets its click.
    Input::QueueTouchMove(0, {100, 100});
    Frame();
    EXPECT_FALSE(button->isPressed());  // pressed, but the finger left
    Input::QueueTouchUp(0, {100, 100});
    Frame();
    EXPECT_EQ(clicks, 0);

    // Leaving and coming back before the release still clicks.
    Input::QueueTouchDown(0, centre);
    Frame();
    Input::QueueTouchMove(0, {100, 100});
    Frame();
    Input::QueueTouchMove(0, centre);
    Frame();
    EXPECT_TRUE(button->isPressed());
    Input::QueueTouchUp(0, centre);
    Frame();
    EXPECT_EQ(clicks, 1);

    Input::QueueTouchDown(0, centre);
    Frame();
    // The last argument marks the touch as cancelled, so even an end right on the button does not
    // count as a click.
    Input::QueueTouchUp(0, centre, true);
    Frame();
    EXPECT_EQ(clicks, 1);

    // Pressed on another button, released on this one: neither clicks.
    int otherClicks = 0;
    Button* other = Box("Other", Root(), {0, -300}, {200, 100})->gameObject()->AddComponent<Button>();
    other->onClick.Subscribe([&] { ++otherClicks; });
    // The point (540, 660) is the middle of the other button, at offset -300 from 960. A click
    // needs press and release on the same button, so neither counter moves.
    Input::QueueTouchDown(0, {540, 660});
    Frame();
    Input::QueueTouchMove(0, centre);
    Frame();
    Input::QueueTouchUp(0, centre);
    Frame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(otherClicks, 0);
}

TEST_F(ButtonTest, NonInteractableAndGroupSwitchedButtonsDoNotClick) {
    button->SetInteractable(false);
    Tap(centre);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->currentState(), Selectable::State::Disabled);
    Frame(10);
    EXPECT_EQ(button->targetGraphic->tint(), button->colors.disabledColor);
    // Switching the button back on and clicking it shows that the missed tap came from the setting
    // and not from the position.
    button->SetInteractable(true);
    Tap(centre);
    EXPECT_EQ(clicks, 1);

    auto* group = button->gameObject()->AddComponent<CanvasGroup>();
    // The group blocks clicks for the button although the button's own interactable flag is still
    // true.
    group->interactable = false;
    Tap(centre);
    EXPECT_EQ(clicks, 1);
    group->interactable = true;
    button->SetEnabled(false);
    Tap(centre);
    EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonTest, ACoveredButtonIsNotClickedAndChildrenPassTheClickUp) {
    // A label inside the button takes the hit; the click climbs to the button.
    Box("Label", button->GetComponent<RectTransform>(), {0, 0}, {150, 60});
    Tap(centre);
    EXPECT_EQ(clicks, 1);
    // Clicks by object name and returns who received it; the handler has run by the time the call
    // returns.
    EXPECT_EQ(events->ClickObject("Buy").receiver, button->gameObject());
    EXPECT_EQ(clicks, 2);

    // An overlay on top of it (a later sibling) takes every press.
    UiImage* cover = Box("Disabler", Root(), {0, 300}, {220, 120});
    Tap(centre);
    EXPECT_FALSE(events->ClickObject("Buy"));
    EXPECT_FALSE(events->ClickAt(centre + Vector2(20, 0)));
    EXPECT_EQ(clicks, 2);
    cover->gameObject()->SetActive(false);
    EXPECT_EQ(events->ClickObject("Buy").name, "Buy");
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(events->ClickObject("NoSuchButton"));
}

TEST_F(UiFixture, SliderClampsRoundsAndNotifies) {
    RectTransform* rt = CreateUiObject("Slider", Root());
    rt->SetSizeDelta({500, 40});
    Slider* s = rt->gameObject()->AddComponent<Slider>();
    RectTransform* area = CreateUiObject("Fill Area", rt);
    area->Stretch();
    RectTransform* fill = CreateUiObject("Fill", area);
    fill->SetSizeDelta({0, 0});
    fill->gameObject()->AddComponent<UiImage>();
    s->fillRect = fill;
    std::vector<float> changes;
    s->onValueChanged.Subscribe([&](float v) { changes.push_back(v); });
    s->SetMinValue(0);
    s->SetMaxValue(10);

    struct Case {
        float in, out;
        bool whole;
    };
    // Values are limited to the range 0 to 10, and whole numbers are rounded to the nearest: 3.3
    // gives 3 and 3.6 gives 4.
    const Case cases[] = {{-5, 0, false}, {15, 10, false}, {3.3f, 3.3f, false}, {3.3f, 3, true}, {3.6f, 4, true}};
    for (const Case& c : cases) {
        s->SetWholeNumbers(c.whole);
        s->SetValue(c.in);
        EXPECT_FLOAT_EQ(s->value(), c.out) << c.in;
    }
    // Not a number is ignored and the last value, 4, stays; a plain clamp could let it through and
    // spoil later comparisons.
    s->SetValue(std::nanf(""));
    EXPECT_FLOAT_EQ(s->value(), 4);
    s->SetWholeNumbers(false);
    changes.clear();
    s->SetValue(4);  // no change, no event
    s->SetValueWithoutNotify(6);
    EXPECT_TRUE(changes.empty());
    // The silent value 6 no longer fits, so lowering the maximum moves it to 5, and this change is
    // reported.
    s->SetMaxValue(5);  // re-clamps and tells
    EXPECT_FLOAT_EQ(s->value(), 5);
    EXPECT_EQ(changes, (std::vector<float>{5}));

    // The fill's anchors span the value; a Filled image uses fillAmount instead.
    s->SetValue(2);
    // The value 2 in a range of 0 to 5 is 0.4, and 0.4 of the 500 wide area is 200.
    EXPECT_NEAR(fill->anchorMax().x, 0.4f, 1e-6f);
    EXPECT_NEAR(fill->canvasRect().width, 200, 1e-3f);
    auto* img = fill->GetComponent<UiImage>();
    img->type = UiImage::Type::Filled;
    s->SetValue(4);
    EXPECT_NEAR(img->fillAmount(), 0.8f, 1e-6f);
    // With a Filled image the rectangle goes back to full width; shrinking both would apply the
    // 0.8 twice.
    EXPECT_NEAR(fill->anchorMax().x, 1.0f, 1e-6f);

    // An empty range reads as 0; bounds given the wrong way round still clamp.
    s->SetMinValue(5);
    EXPECT_EQ(s->normalizedValue(), 0.0f);
    s->SetMinValue(10);
    s->SetMaxValue(0);
    s->SetValue(20);
    EXPECT_FLOAT_EQ(s->value(), 10);
}

TEST_F(UiFixture, SliderFollowsAPressAndDrag) {
    RectTransform* rt = Box("Slider", Root(), {0, 0}, {500, 40})->rectTransform();
    Slider* s = rt->gameObject()->AddComponent<Slider>();
    s->SetMaxValue(100);
    Frame();
    // The slider is 500 wide around x = 540, so it starts at 290. A press 125 further right is a
    // quarter of the way: 25 of 100.
    const float left = 540 - 250;
    Input::QueueTouchDown(0, {left + 125, 960});
    Frame();
    EXPECT_NEAR(s->value(), 25, 1e-3f);
    Input::QueueTouchMove(0, {left + 400, 960});
    Frame();
    EXPECT_NEAR(s->value(), 80, 1e-3f);
    // Far outside the slider the drag still belongs to it, and the value stops at the maximum.
    Input::QueueTouchMove(0, {2000, 960});
    Frame();
    EXPECT_NEAR(s->value(), 100, 1e-3f);
    Input::QueueTouchUp(0, {2000, 960});
    Frame();
}

TEST_F(ButtonTest, ASecondEventSystemDoesNotClickTwice) {
    // Both systems would see the same tap, so one of them must stay idle or the button would count
    // two clicks.
    GameObject::Create("EventSystem2")->AddComponent<EventSystem>();
    Frame();
    Tap(centre);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, AClickThatReloadsTheSceneAtOnceIsSafe) {
    int loads = 0;
    // The scene rebuilds its own canvas, event system and button on each load, and the counter
    // tells how often that happened.
    world.RegisterScene(1, {"Menu", [&] {
                                ++loads;
                                Canvas* c = CreateCanvas("Canvas");
                                GameObject::Create("EventSystem")->AddComponent<EventSystem>();
                                UiImage* img = Box("Play", c->rectTransform(), {0, 0}, {200, 100});
                                // The handler replaces the scene while the button's click event is
                                // still being delivered, so the button disappears under its own
                                // event.
                                img->gameObject()->AddComponent<Button>()->onClick.Subscribe(
                                    [&] { world.LoadSceneNow(1); });
                            }});
    world.LoadSceneNow(1);
    Frame();
    Tap({540, 960});
    EXPECT_EQ(loads, 2);
    // Asserted, not just expected, because the next line dereferences it. The scene makes its own
    // event system, so the test asks for the current one instead of using the fixture's pointer.
    ASSERT_NE(EventSystem::current(), nullptr);
    // This click loads the scene a third time. The result must keep the name readable on its own,
    // as the object it came from is gone when the call returns.
    const UiClick click = EventSystem::current()->ClickObject("Play");
    EXPECT_TRUE(click);
    EXPECT_EQ(click.name, "Play");
    EXPECT_FALSE(click.receiver);  // went with the old scene
    EXPECT_EQ(loads, 3);
}
