/*
 * Turns input events into state that stays steady for a whole frame. The Queue functions only
 * collect events; BeginFrame applies them in arrival order, and the getters read the result until
 * the next BeginFrame. Finger 0 doubles as the mouse pointer and button 0. The screen size and dpi
 * share the same state object, while insets and refresh rate are kept apart.
 */
#include "engine/core/Input.h"

#include <algorithm>
#include <cmath>

namespace {
struct Raw {
    enum Kind { Down, Move, Up, Cancel } kind;
    int id;
    Vector2 pos;
};
struct State {
    std::vector<Raw> queue;
    std::vector<std::string> keyQueue;
    float scrollQueue = 0;
    std::vector<Touch> touches;
    std::vector<std::string> keysDown;
    float scroll = 0;
    Vector2 pointer{0, 0};
    bool primaryDown = false, primaryHeld = false, primaryUp = false;
    int width = 540, height = 960;
    float dpi = 160;
};
State g;

bool Finite(Vector2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
}  // namespace

int Input::touchCount() { return static_cast<int>(g.touches.size()); }
Touch Input::GetTouch(int i) {
    // An index out of range gives a default Touch rather than reading past the list.
    if (i < 0 || i >= touchCount()) return Touch{};
    return g.touches[static_cast<size_t>(i)];
}
const std::vector<Touch>& Input::touches() { return g.touches; }
Vector2 Input::mousePosition() { return g.pointer; }
bool Input::GetMouseButtonDown(int b) { return b == 0 && g.primaryDown; }
bool Input::GetMouseButton(int b) { return b == 0 && g.primaryHeld; }
bool Input::GetMouseButtonUp(int b) { return b == 0 && g.primaryUp; }
bool Input::GetKeyDown(const std::string& k) {
    return std::find(g.keysDown.begin(), g.keysDown.end(), k) != g.keysDown.end();
}
float Input::mouseScrollDelta() { return g.scroll; }

// Absurd coordinates (NaN, infinities) from a broken driver or script are dropped.
void Input::QueueTouchDown(int id, Vector2 p) {
    if (Finite(p)) g.queue.push_back({Raw::Down, id, p});
}
void Input::QueueTouchMove(int id, Vector2 p) {
    if (Finite(p)) g.queue.push_back({Raw::Move, id, p});
}
void Input::QueueTouchUp(int id, Vector2 p, bool canceled) {
    // A release is queued even with a bad position, since dropping it would leave the finger down;
    // (-1, -1) marks the position as unknown.
    g.queue.push_back({canceled ? Raw::Cancel : Raw::Up, id, Finite(p) ? p : Vector2(-1, -1)});
}
void Input::QueueKey(const std::string& k) { g.keyQueue.push_back(k); }
void Input::QueueScroll(float d) {
    if (std::isfinite(d)) g.scrollQueue += d;
}

// Call once per frame, before anything reads input: down, up, key and scroll results last only
// until the next call.
void Input::BeginFrame() {
    // Touches that ended last frame leave; the rest start as stationary.
    std::vector<Touch> next;
    for (auto& t : g.touches) {
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = {0, 0};
        next.push_back(t);
    }
    g.touches = std::move(next);
    // primaryHeld is left alone, because it spans frames until finger 0 is released or canceled.
    g.primaryDown = g.primaryUp = false;
    auto find = [](int id) -> Touch* {
        for (auto& t : g.touches)
            if (t.fingerId == id) return &t;
        return nullptr;
    };
    for (const Raw& r : g.queue) {
        // Looked up afresh for each event, since a push_back into g.touches can move the elements
        // and leave an older pointer dangling.
        Touch* t = find(r.id);
        switch (r.kind) {
            case Raw::Down:
                if (t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled)) {
                    // Released and pressed within one frame: keep the press for next frame.
                    continue;
                }
                // A repeated Down for a finger already on the screen is ignored, so its touch does
                // not begin twice.
                if (!t) {
                    g.touches.push_back(Touch{r.id, r.pos, {0, 0}, TouchPhase::Began});
                    if (r.id == 0) {
                        g.primaryDown = true;
                        g.primaryHeld = true;
                        g.pointer = r.pos;
                    }
                }
                break;
            case Raw::Move:
                if (t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled) {
                    // Deltas add up over the frame: a touch at x 10 moved to 14 and then 20
                    // reports 4 + 6 = 10.
                    t->deltaPosition += r.pos - t->position;
                    t->position = r.pos;
                    // A touch that begins and moves in one frame stays Began, so readers do not
                    // miss its start.
                    if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
                }
                if (r.id == 0) g.pointer = r.pos;
                break;
            case Raw::Up:
            case Raw::Cancel:
                if (t) {
                    // With a negative x, such as the unknown-position marker, the touch ends where
                    // it was last seen.
                    if (r.pos.x >= 0) {
                        t->deltaPosition += r.pos - t->position;
                        t->position = r.pos;
                    }
                    t->phase = r.kind == Raw::Up ? TouchPhase::Ended : TouchPhase::Canceled;
                    if (r.id == 0) {
                        // A cancel also counts as a button release. After a press and release in
                        // one frame, primaryDown and primaryUp are both true and primaryHeld is
                        // false.
                        g.primaryUp = true;
                        g.primaryHeld = false;
                        // Taken from the touch rather than the event, so the (-1, -1) marker does
                        // not reach the pointer.
                        g.pointer = t->position;
                    }
                }
                break;
        }
    }
    // Presses that followed a release of the same finger in one frame wait a frame.
    std::vector<Raw> carry;
    {
        // Walks the queue again in order, so a press is carried only if a release of that finger
        // came before it. For Up 3, Down 3, the loop above skips the Down; the next BeginFrame
        // first removes the ended touch, then starts a new one from the carried press.
        bool seenUp[64] = {};
        for (const Raw& r : g.queue) {
            if ((r.kind == Raw::Up || r.kind == Raw::Cancel) && r.id >= 0 && r.id < 64) seenUp[r.id] = true;
            else if (r.kind != Raw::Up && r.id >= 0 && r.id < 64 && seenUp[r.id]) carry.push_back(r);
        }
    }
    g.queue = std::move(carry);
    g.keysDown = std::move(g.keyQueue);
    g.keyQueue.clear();
    g.scroll = g.scrollQueue;
    g.scrollQueue = 0;
}

// Clears touches, keys and anything still queued, but keeps the screen size and dpi, which
// describe the display rather than the input.
void Input::Reset() {
    int w = g.width, h = g.height;
    float dpi = g.dpi;
    g = State{};
    g.width = w;
    g.height = h;
    g.dpi = dpi;
}

namespace {
Screen::Insets gInsets;
int gRefreshRate = 0;
}  // namespace

Screen::Insets Screen::safeInsets() { return gInsets; }
void Screen::SetSafeInsets(Insets in) {
    // Negative, NaN and infinite insets become 0.
    auto clean = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    gInsets = {clean(in.left), clean(in.top), clean(in.right), clean(in.bottom)};
}
int Screen::refreshRate() { return gRefreshRate; }
// Rates outside 1 to 999 are stored as 0, which is also the value before any rate is set.
void Screen::SetRefreshRate(int hz) { gRefreshRate = hz > 0 && hz < 1000 ? hz : 0; }

int Screen::width() { return g.width; }
int Screen::height() { return g.height; }
float Screen::dpi() { return g.dpi; }
void Screen::Set(int w, int h, float dpi) {
    // Width and height are at least 1, so dividing by them is defined; a dpi that is zero,
    // negative or NaN falls back to 160.
    g.width = std::max(1, w);
    g.height = std::max(1, h);
    g.dpi = dpi > 0 ? dpi : 160.0f;
}
