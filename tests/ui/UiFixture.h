/*
 * Gives interface tests a world, a canvas and an event system, with helpers to place boxes, step
 * frames, tap and list what lies under a point. SetUp fixes the screen size before it creates the
 * canvas; TearDown sets it again because Screen is static and a test may have resized it.
 */
#pragma once
#include <gtest/gtest.h>

#include "engine/core/Input.h"
#include "engine/core/World.h"
#include "engine/ui/Ui.h"

// A 1080x1920 screen (canvas scale 1: canvas units are pixels) with one canvas and an
// event system.
struct UiFixture : ::testing::Test {
    World world;
    Canvas* canvas = nullptr;
    EventSystem* events = nullptr;
    static constexpr float kDt = 1.0f / 60.0f;

    void SetUp() override {
        Screen::Set(1080, 1920);
        canvas = CreateCanvas("Canvas");
        events = GameObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    void TearDown() override { Screen::Set(1080, 1920); }

    RectTransform* Root() { return canvas->rectTransform(); }

    // An image of `size` whose centre sits `pos` from its parent's centre.
    UiImage* Box(const std::string& name, RectTransform* parent, Vector2 pos, Vector2 size) {
        RectTransform* rt = CreateUiObject(name, parent);
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return rt->gameObject()->AddComponent<UiImage>();
    }

    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) world.RunFrame(kDt);
    }
    // Press and release are queued in separate frames, so the press is processed before the
    // release is queued. One tap therefore moves the world on by two frames, 2/60 s.
    void Tap(Vector2 p) {
        Input::QueueTouchDown(0, p);
        Frame();
        Input::QueueTouchUp(0, p);
        Frame();
    }
    std::vector<GameObject*> HitsAt(Vector2 p) {
        std::vector<GameObject*> out;
        for (const RaycastResult& r : events->RaycastAll(p)) out.push_back(r.gameObject);
        return out;
    }
};

inline void ExpectRect(const Rect& r, float x, float y, float w, float h, float tol = 1e-3f) {
    EXPECT_NEAR(r.x, x, tol);
    EXPECT_NEAR(r.y, y, tol);
    EXPECT_NEAR(r.width, w, tol);
    EXPECT_NEAR(r.height, h, tol);
}
