#ifdef __EMSCRIPTEN__
#include "engine/platform_web/WebHost.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/headless/EventStream.h"
#include "engine/platform_web/WebPlatform.h"
#include "engine/scene/Camera.h"
#include "engine/services/Application.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"
#include "engine/ui/EventSystem.h"

namespace {

struct WebRun {
    std::unique_ptr<GameHooks> hooks;
    std::unique_ptr<WindowedApp> app;
    VibrationHapticBackend haptics;
    bool shownFirstFrame = false;
    bool hidden = false;
    double retrySaveAt = 0;  // emscripten_get_now() milliseconds
    double lastFrameAt = 0;  // for the refresh-rate measurement
    std::vector<double> intervals;
    bool rateMeasured = false;
    // Work time of the frames since the last roundup_frame_stats call.
    double workMs = 0, workMaxMs = 0, gpuWaitMs = 0;
    uint64_t workFrames = 0;
};

// Lives as long as the page: the browser calls Frame long after RunWebApp's caller.
WebRun* gRun = nullptr;

// Tells the page (Module.onGameEvent) about start, end and failure.
EM_JS(void, roundup_page_event, (const char* what, const char* detail), {
    if (Module.onGameEvent) Module.onGameEvent(UTF8ToString(what), UTF8ToString(detail));
});

// Prefs are written through at the end of every frame that changed them, so closing the
// tab at any moment keeps all the player has done. A storage that refuses is asked
// again after a while, not every frame.
void WriteThrough(WebRun& r) {
    PrefStore* store = Prefs::store();
    if (!store || !store->dirty()) return;
    const double now = emscripten_get_now();
    if (now < r.retrySaveAt) return;
    if (!store->Save()) r.retrySaveAt = now + 5000.0;
}

// The page's safe area (env(safe-area-inset-*), non-zero on phones with a notch when the
// page's viewport says viewport-fit=cover), read through a hidden probe element and
// turned into drawing-buffer pixels.
EM_JS(void, roundup_safe_insets, (float* out), {
    var el = Module.roundupSafeProbe;
    if (!el) {
        el = document.createElement("div");
        el.style.cssText = "position:fixed;left:0;top:0;width:0;height:0;visibility:hidden;pointer-events:none;" +
            "padding:env(safe-area-inset-top,0px) env(safe-area-inset-right,0px) " +
            "env(safe-area-inset-bottom,0px) env(safe-area-inset-left,0px)";
        document.body.appendChild(el);
        Module.roundupSafeProbe = el;
    }
    var cs = getComputedStyle(el);
    var k = window.devicePixelRatio || 1;
    HEAPF32[(out >> 2) + 0] = (parseFloat(cs.paddingLeft) || 0) * k;
    HEAPF32[(out >> 2) + 1] = (parseFloat(cs.paddingTop) || 0) * k;
    HEAPF32[(out >> 2) + 2] = (parseFloat(cs.paddingRight) || 0) * k;
    HEAPF32[(out >> 2) + 3] = (parseFloat(cs.paddingBottom) || 0) * k;
});

// Frames come from requestAnimationFrame, so their spacing is the display's rate. The
// quickest quarter of the first 90 intervals is taken: slow frames only ever lengthen one.
void MeasureRefreshRate(WebRun& r, double now) {
    if (r.rateMeasured) return;
    if (r.lastFrameAt > 0) r.intervals.push_back(now - r.lastFrameAt);
    r.lastFrameAt = now;
    if (r.intervals.size() < 90) return;
    std::sort(r.intervals.begin(), r.intervals.end());
    const double ms = r.intervals[r.intervals.size() / 4];
    r.rateMeasured = true;
    r.intervals.clear();
    if (ms > 1.0) Screen::SetRefreshRate(static_cast<int>(std::lround(1000.0 / ms)));
}

void Frame(void*) {
    WebRun& r = *gRun;
    const double t0 = emscripten_get_now();
    MeasureRefreshRate(r, t0);
    if (r.workFrames % 30 == 0) {
        float in[4] = {0, 0, 0, 0};
        roundup_safe_insets(in);
        Screen::SetSafeInsets({in[0], in[1], in[2], in[3]});
    }
    const bool running = r.app->Step();
    const double ms = emscripten_get_now() - t0;
    r.workMs += ms;
    r.gpuWaitMs += 1000.0 * r.app->lastGpuWait();
    r.workMaxMs = std::max(r.workMaxMs, ms);
    ++r.workFrames;
    WriteThrough(r);
    if (!r.shownFirstFrame) {
        r.shownFirstFrame = true;
        roundup_page_event("started", "");
    }
    if (!running) {
        const int status = r.app->Finish();
        emscripten_cancel_main_loop();
        r.app.reset();
        roundup_page_event("ended", std::to_string(status).c_str());
    }
}

// A hidden page gets no animation frames; the loop is held as well, so the world sees
// no time pass, and the prefs and lifecycle hooks hear of it at once (a phone may
// close a background tab without another word).
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
    WebRun* r = gRun;
    if (!r || !r->app) return EM_FALSE;
    if (e->hidden && !r->hidden) {
        r->hidden = true;
        Log::Info("web: page hidden; the game is paused");
        Prefs::Flush();
        Application::NotifyLifecycle(AppLifecycle::Background);
        emscripten_pause_main_loop();
    } else if (!e->hidden && r->hidden) {
        r->hidden = false;
        r->app->ResetClock();
        emscripten_resume_main_loop();
        Log::Info("web: page shown; the game goes on");
    }
    return EM_FALSE;
}

EventStream* Events() { return gRun && gRun->app ? gRun->app->events() : nullptr; }

}  // namespace

// Called from the page's console or a test driver; each writes one event line.
extern "C" {

// A `state` line, as an input script's dump step writes.
EMSCRIPTEN_KEEPALIVE void roundup_dump() {
    if (EventStream* ev = Events()) ev->State(StateLine(gRun->app->hooks()));
}

// A `probe` line: where the floor point (x, z) is on the screen, in the engine's
// drawable pixels (origin bottom-left), with the drawable size.
EMSCRIPTEN_KEEPALIVE void roundup_probe_screen(float x, float z) {
    EventStream* ev = Events();
    if (!ev) return;
    Camera* cam = Camera::main();
    if (!cam) {
        ev->Write("probe", {{"world", {x, z}}, {"error", "no main camera"}});
        return;
    }
    Vector3 s = cam->WorldToScreenPoint({x, 0.1f, z});
    ev->Write("probe", {{"world", {x, z}}, {"screen", {s.x, s.y}}, {"size", {Screen::width(), Screen::height()}}});
}

// A `probe` line: the screen centre of the active interface object with this name
// (a button, say), as a click of an input script would press it.
EMSCRIPTEN_KEEPALIVE void roundup_probe_object(const char* name) {
    EventStream* ev = Events();
    if (!ev || !name) return;
    std::optional<Vector2> c = EventSystem::ScreenCenterOf(GameObject::Find(name));
    if (!c) {
        ev->Write("probe", {{"object", name}, {"error", "no active interface object of that name"}});
        return;
    }
    ev->Write("probe", {{"object", name}, {"screen", {c->x, c->y}}, {"size", {Screen::width(), Screen::height()}}});
}

// A `frames` line: how many frames ran since the last call and the time their work
// took (input, the world's frame, handing the picture to the browser).
EMSCRIPTEN_KEEPALIVE void roundup_frame_stats() {
    EventStream* ev = Events();
    if (!ev) return;
    WebRun& r = *gRun;
    const double mean = r.workFrames ? r.workMs / static_cast<double>(r.workFrames) : 0.0;
    const double gpuWait = r.workFrames ? r.gpuWaitMs / static_cast<double>(r.workFrames) : 0.0;
    ev->Write("frames", {{"count", r.workFrames}, {"meanMs", mean}, {"maxMs", r.workMaxMs}, {"gpuWaitMs", gpuWait}});
    r.workMs = r.workMaxMs = r.gpuWaitMs = 0;
    r.workFrames = 0;
}

}  // extern "C"

int RunWebApp(const AppOptions& options, std::unique_ptr<GameHooks> hooks) {
    AppOptions o = options;
    o.headless = false;
    o.eventsFile = "-";  // stdout is the browser console
    // Keys only while the canvas has focus, so the browser's own shortcuts keep working.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");

    gRun = new WebRun();
    gRun->hooks = std::move(hooks);
    // Frames stay on the browser's animation frames even with --uncapped (a loop on
    // timers outruns the GPU process, which then holds the page for seconds at a time);
    // uncapped, each frame waits for the GPU, and a browser started without its frame
    // rate limit gives the next frame as soon as this one is done.
    Application::SetUrlOpener(OpenInNewTab);
    // Every log line is a line of the event stream, which reaches the console already.
    Log::SetStderrEnabled(false);

    PlatformSetup platform;
    platform.prefs = std::make_unique<LocalStoragePrefsStorage>();
    platform.journal = std::make_unique<LocalStorageJournal>();
    platform.haptics = &gRun->haptics;
    platform.gles = true;
    platform.escapeQuits = false;
    platform.hostPacesFrames = true;
    int status = 0;
    gRun->app = WindowedApp::Start(o, *gRun->hooks, std::move(platform), &status);
    if (!gRun->app) {
        Log::SetStderrEnabled(true);
        Application::SetUrlOpener(nullptr);
        delete gRun;
        gRun = nullptr;
        roundup_page_event("failed", std::to_string(status).c_str());
        return status;
    }
    emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, OnVisibility);
    // Frames come from requestAnimationFrame; this call does not return.
    emscripten_set_main_loop_arg(Frame, nullptr, 0, EM_TRUE);
    return 0;
}

#endif
