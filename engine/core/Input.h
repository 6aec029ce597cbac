#pragma once
// Input state for the current frame. Sources (SDL events, input scripts) queue raw
// events; BeginFrame turns them into this frame's touches, pointer and keys.
#include <string>
#include <vector>

#include "engine/core/Math.h"

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position{0, 0};       // pixels, origin bottom-left
    Vector2 deltaPosition{0, 0};  // movement since last frame
    TouchPhase phase = TouchPhase::Began;
};

class Input {
public:
    static int touchCount();
    static Touch GetTouch(int index);          // index in [0, touchCount)
    static const std::vector<Touch>& touches();
    static Vector2 mousePosition();            // the primary pointer
    static bool GetMouseButtonDown(int button);  // pressed this frame (0: primary)
    static bool GetMouseButton(int button);      // held
    static bool GetMouseButtonUp(int button);    // released this frame
    static bool GetKeyDown(const std::string& keyName);  // SDL key name, e.g. "M", "F11"
    static float mouseScrollDelta();

    // Sources (called during a frame's input poll).
    static void QueueTouchDown(int id, Vector2 pos);
    static void QueueTouchMove(int id, Vector2 pos);
    static void QueueTouchUp(int id, Vector2 pos, bool canceled = false);
    static void QueueKey(const std::string& keyName);
    static void QueueScroll(float delta);
    // Turns queued events into this frame's state; the primary pointer is touch 0.
    static void BeginFrame();
    static void Reset();
};

// The screen in pixels (window drawable, or the headless size).
class Screen {
public:
    static int width();
    static int height();
    static float dpi();
    static void Set(int width, int height, float dpi = 160.0f);

    // Pixels at each edge that the device covers (notch, rounded corners, home bar):
    // the interface keeps its controls inside. Zero unless the platform reports them.
    struct Insets {
        float left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const Insets&) const = default;
    };
    static Insets safeInsets();
    static void SetSafeInsets(Insets insets);  // negative or non-finite values count as 0
    // The display's refresh rate in Hz; 0 when the platform does not know it.
    static int refreshRate();
    static void SetRefreshRate(int hz);
};
