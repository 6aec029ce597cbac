#include "engine/app/AppHost.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "engine/app/AppScriptTarget.h"
#include "engine/platform_sdl/ControllerHaptics.h"
#include "engine/platform_sdl/SdlPlatform.h"
#include "engine/audio/Audio.h"
#include "engine/app/EngineSetup.h"
#include "engine/platform_sdl/WindowInput.h"
#include "engine/core/Diagnostics.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Random.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/headless/EventStream.h"
#include "engine/headless/InputScript.h"
#include "engine/render_gl/GlContext.h"
#include "engine/render_gl/GlRenderDevice.h"
#include "engine/render/NullRenderDevice.h"
#include "engine/render/Png.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Analytics.h"
#include "engine/services/Application.h"
#include "engine/services/Haptics.h"
#include "engine/services/Storage.h"
#include "engine/services/Log.h"
#include "engine/services/Prefs.h"

nlohmann::json StateLine(GameHooks& hooks) {
    nlohmann::json s = hooks.State();
    World* w = World::CurrentOrNull();
    RenderSystem* rs = w ? w->GetSystem<RenderSystem>() : nullptr;
    // Only a device that draws has counts worth a field (the null device of headless
    // runs has none, and replays of those stay as they were recorded).
    if (rs && rs->device() && std::string_view(rs->device()->Name()) != "null") {
        const FrameStats& f = rs->device()->Stats();
        s["render"] = {{"device", rs->device()->Name()}, {"drawCalls", f.drawCalls}, {"meshDraws", f.meshDraws},
                       {"outlineDraws", f.outlineDraws}, {"uiQuads", f.uiQuads}, {"triangles", f.triangles}};
    }
    return s;
}

namespace {

// Writes an `input` line when a touch begins or ends, so a run shows what reached the game.
class InputEcho : public EngineSystem {
public:
    explicit InputEcho(EventStream* s) : s_(s) {}
    int order() const override { return 50; }
    void PostLateUpdate() override {
        for (const Touch& t : Input::touches()) {
            const char* phase = t.phase == TouchPhase::Began     ? "began"
                                : t.phase == TouchPhase::Ended    ? "ended"
                                : t.phase == TouchPhase::Canceled ? "canceled"
                                                                  : nullptr;
            if (!phase) continue;
            s_->Write("input", {{"touch", t.fingerId}, {"phase", phase}, {"pos", {t.position.x, t.position.y}}});
        }
    }

private:
    EventStream* s_;
};

// The services' platform calls go to SDL for as long as the app runs, under the
// game's name.
class PlatformScope {
public:
    explicit PlatformScope(GameHooks& hooks) : before_(Platform::Identity()) {
        Platform::SetIdentity(hooks.Identity());
        previous_ = Platform::Install(&sdl_);
    }
    ~PlatformScope() {
        Platform::Install(previous_);
        Platform::SetIdentity(before_);
    }
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;

private:
    SdlPlatformServices sdl_;
    PlatformServices* previous_ = nullptr;
    AppIdentity before_;
};

// Whatever a scene leaves unsaved is written, and the writer's work waited for, before
// the next scene is built: a scene change is a moment that is never lost.
class PrefsOnSceneExit : public EngineSystem {
public:
    void OnSceneUnloading() override { Prefs::Flush(); }
};

struct Run {
    const AppOptions& o;
    GameHooks& hooks;
    std::unique_ptr<EventStream> events;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<JournalStorage> analytics;
    int soundSink = 0;
};

// Windowed runs open the sound device; headless runs only when SDL_AUDIODRIVER names
// a driver (tests use "dummy" and "disk"), so a script never plays aloud by surprise.
void OpenAudio(Run& run, bool headless) {
    if (run.events) {
        EventStream* ev = run.events.get();
        run.soundSink = Audio::AddSink(
            [ev](const SoundStarted& s) { ev->Sound(s.name, AudioBusName(s.bus), s.gain, s.pitch); });
    }
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (headless && !(driver && *driver)) {
        Log::Info("audio: headless run without SDL_AUDIODRIVER; the game runs silently");
        return;
    }
    Audio::OpenDevice();
}

void CloseAudio(Run& run) {
    // The last effect (a win jingle, say) finishes before the device goes.
    Audio::CloseDevice(1.5);
    if (run.soundSink) Audio::RemoveSink(run.soundSink);
    run.soundSink = 0;
}

int OpenEvents(Run& run) {
    if (run.o.eventsFile.empty()) return 0;
    std::string err;
    run.events = EventStream::Open(run.o.eventsFile, &err);
    if (!run.events) {
        std::fprintf(stderr, "roundup: %s\n", err.c_str());
        return 2;
    }
    return 0;
}

// platform may replace the prefs file and the analytics journal (null: files).
int Setup(Run& run, World& world, PlatformSetup* platform = nullptr) {
    const AppOptions& o = run.o;
    if (!o.quality.empty()) Application::PinQualityLevel(o.quality);
    Random::InitState(o.seed ? *o.seed : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (auto it = o.contentDirs.rbegin(); it != o.contentDirs.rend(); ++it) Resources::AddSearchPath(*it, true);
    if (platform && platform->prefs)
        run.prefs = std::make_unique<PrefStore>(std::move(platform->prefs));
    else
        run.prefs = PrefStore::OpenFile(o.prefsFile);
    // Durable writes off the frame: a level advance or the coins of a count-up never
    // wait for the disk (Flush on quit, scene change and the background waits).
    run.prefs->SetBackgroundWrites(true);
    Prefs::SetStore(run.prefs.get());
    world.AddSystem<PrefsOnSceneExit>();
    if (platform && platform->journal) {
        run.analytics = std::move(platform->journal);
    } else {
        std::string prefsPath = o.prefsFile.empty() ? DefaultPrefsPath() : o.prefsFile;
        run.analytics = std::make_unique<FileJournal>(PathBeside(prefsPath, "analytics.jsonl"));
    }
    Analytics::SetJournal(run.analytics.get());
    run.hooks.SetEventStream(run.events.get());
    if (run.events) world.AddSystem<InputEcho>(run.events.get());
    world.sceneLoaded.Subscribe([&run](int index) {
        if (run.events && !run.hooks.ReportsSceneLoad(index))
            run.events->Scene(SceneManager::activeSceneName(), index, "");
    });
    run.hooks.Register(world, o);
    int index = run.hooks.SceneIndex(o.scene);
    if (index < 0 || !world.HasScene(index)) {
        std::fprintf(stderr, "roundup: no scene named '%s'\n", o.scene.c_str());
        return 2;
    }
    world.LoadSceneNow(index);
    return 0;
}

int Finish(Run& run, int status) {
    run.hooks.RunEnding();
    if (run.events) run.events->State(StateLine(run.hooks));
    Prefs::Flush();
    CloseAudio(run);
    if (auto err = run.hooks.ContentError(); err && status == 0) {
        std::fprintf(stderr, "%s\n", err->c_str());
        status = 3;
    }
    return status;
}

int RunHeadless(Run& run) {
    const AppOptions& o = run.o;
    std::optional<InputScript> script;
    if (!o.scriptFile.empty()) {
        auto parsed = LoadInputScript(o.scriptFile);
        if (!parsed) {
            std::fprintf(stderr, "%s\n", parsed.error.c_str());
            return 2;
        }
        script = std::move(*parsed.script);
    }
    double until = o.until ? *o.until : (script && script->until ? *script->until : 10.0);
    if (!o.screenshots.empty())
        for (auto& s : o.screenshots) until = std::max(until, s.at + o.frameDt);
    if (auto why = CheckRunLength(until, o.frameDt); !why.empty()) {
        std::fprintf(stderr, "roundup: %s\n", why.c_str());
        return 2;
    }

    // Screenshots need a real GL context; SDL's offscreen driver gives one with no display.
    std::unique_ptr<GlContext> gl;
    std::unique_ptr<RenderDevice> device;
    if (!o.screenshots.empty()) {
        GlContextDesc d;
        d.width = o.width;
        d.height = o.height;
        d.offscreen = true;
        d.hidden = true;
        d.vsync = false;
        std::string err;
        gl = GlContext::Create(d, &err);
        if (gl) device = GlRenderDevice::Create(*gl, &err, o.glDebug);
        if (!device) {
            std::fprintf(stderr, "roundup: cannot render screenshots: %s\n", err.c_str());
            return 2;
        }
    } else {
        device = std::make_unique<NullRenderDevice>();
    }
    Screen::Set(o.width, o.height);
    if (o.safeArea) Screen::SetSafeInsets({(*o.safeArea)[0], (*o.safeArea)[1], (*o.safeArea)[2], (*o.safeArea)[3]});
    // A script must never open a real browser.
    Application::SetUrlOpener([](const std::string& url) {
        Log::Info("headless run: not opening " + url);
        return true;
    });
    World world;
    RenderSystem* render = InstallEngineSystems(world, std::move(device));
    render->SetEnabled(false);
    OpenAudio(run, true);
    if (int s = Setup(run, world)) {
        CloseAudio(run);
        return s;
    }
    if (auto err = run.hooks.ContentError()) {
        std::fprintf(stderr, "%s\n", err->c_str());
        if (run.events) run.events->State(run.hooks.State());
        CloseAudio(run);
        return 3;
    }
    std::optional<ScriptPlayer> player;
    if (script) player.emplace(std::move(*script));
    AppScriptTarget target(&run.hooks, run.events.get());
    std::vector<bool> shot(o.screenshots.size(), false);
    uint64_t frame = 0;
    for (;;) {
        double t = static_cast<double>(frame) * o.frameDt;
        if (t > until + 1e-9) break;
        if (run.events) run.events->SetClock(t, frame);
        if (player) player->Update(t, target);
        int due = -1;
        for (size_t i = 0; i < shot.size(); ++i)
            if (!shot[i] && t + 1e-9 >= o.screenshots[i].at) due = static_cast<int>(i);
        render->SetEnabled(due >= 0);
        world.RunFrame(static_cast<float>(o.frameDt));
        Audio::MakePendingClip();  // only with a device (SDL_AUDIODRIVER), a clip a frame
        if (due >= 0) {
            Image img;
            for (size_t i = 0; i < shot.size(); ++i) {
                if (shot[i] || t + 1e-9 < o.screenshots[i].at) continue;
                shot[i] = true;
                std::string err;
                if (!render->device()->ReadPixels(img) || !SavePng(o.screenshots[i].file, img, &err))
                    Log::Error("screenshot " + o.screenshots[i].file + " failed: " + err);
                else
                    Log::Info("screenshot written: " + o.screenshots[i].file);
            }
        }
        if (Application::quitRequested()) break;
        if (auto err = run.hooks.ContentError()) {
            std::fprintf(stderr, "%s\n", err->c_str());
            if (run.events) run.events->State(run.hooks.State());
            CloseAudio(run);
            return 3;
        }
        ++frame;
    }
    if (run.events) run.events->SetClock(static_cast<double>(frame) * o.frameDt, frame);
    return Finish(run, 0);
}

bool HasDisplay() {
#ifdef __EMSCRIPTEN__
    return true;  // the page's canvas
#else
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
#endif
}

}  // namespace

struct WindowedApp::State {
    explicit State(const AppOptions& o, GameHooks& h)
        : platform(h), options(o), run{options, h, nullptr, nullptr, nullptr} {}
    PlatformScope platform;  // first in, last out
    AppOptions options;
    Run run;  // outlives the world: its event stream hears the world's last log lines
    std::unique_ptr<GlContext> gl;
    std::unique_ptr<World> world;
    RenderSystem* render = nullptr;
    std::unique_ptr<WindowInput> input;
    std::unique_ptr<ControllerHapticBackend> rumble;  // the haptics unless the platform has its own
    Uint64 last = 0, frameStart = 0;
    double freq = 1;
    double clock = 0;  // real seconds since the start, for the event stream
    double gpuWait = 0;  // uncapped: how long the last frame waited for the GPU
    int vsync = -1;    // the vertical-sync setting last handed to the context
    bool hostPacesFrames = false;
    bool finished = false;
    uint64_t steps = 0;
    std::vector<bool> shot;  // which --screenshot moments are written
};

WindowedApp::WindowedApp(std::unique_ptr<State> state) : s_(std::move(state)) {}

WindowedApp::~WindowedApp() {
    CloseAudio(s_->run);
    Haptics::SetBackend(nullptr);
    s_->input.reset();
    s_->world.reset();
    s_->gl.reset();
    Analytics::SetJournal(nullptr);
    Prefs::SetStore(nullptr);
}

std::unique_ptr<WindowedApp> WindowedApp::Start(const AppOptions& options, GameHooks& hooks, PlatformSetup platform,
                                                int* status) {
    int scratch = 0;
    if (!status) status = &scratch;
    auto s = std::make_unique<State>(options, hooks);
    const AppOptions& o = s->options;
    if ((*status = OpenEvents(s->run))) return nullptr;
    if (!HasDisplay()) {
        std::fprintf(stderr, "roundup: no display found; run with --headless for a run without a window\n");
        *status = 2;
        return nullptr;
    }
    GlContextDesc d;
    d.width = o.width;
    d.height = o.height;
    d.gles = platform.gles;
    std::string err;
    s->gl = GlContext::Create(d, &err);
    std::unique_ptr<RenderDevice> device;
    if (s->gl) device = GlRenderDevice::Create(*s->gl, &err, o.glDebug);
    if (!device) {
        std::fprintf(stderr, "roundup: cannot open a window: %s; try --headless\n", err.c_str());
        *status = 2;
        return nullptr;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (platform.haptics) {
        Haptics::SetBackend(platform.haptics);
    } else {
        s->rumble = std::make_unique<ControllerHapticBackend>();
        s->rumble->Refresh();
        Haptics::SetBackend(s->rumble.get());
    }
    int dw, dh;
    s->gl->DrawableSize(dw, dh);
    Screen::Set(dw, dh);
    if (o.safeArea) Screen::SetSafeInsets({(*o.safeArea)[0], (*o.safeArea)[1], (*o.safeArea)[2], (*o.safeArea)[3]});
    {
        // The graphics-quality target follows the display's own rate.
        SDL_DisplayMode mode;
        if (SDL_GetWindowDisplayMode(s->gl->Window(), &mode) == 0 && mode.refresh_rate > 0)
            Screen::SetRefreshRate(mode.refresh_rate);
    }
    s->world = std::make_unique<World>();
    s->render = InstallEngineSystems(*s->world, std::move(device));
    // From here the app's destructor unwinds what Setup installed.
    std::unique_ptr<WindowedApp> app(new WindowedApp(std::move(s)));
    State& st = *app->s_;
    OpenAudio(st.run, false);
    if ((*status = Setup(st.run, *st.world, &platform))) return nullptr;
    // The scene's meshes go to the GPU now, while the first frame is worked out.
    st.render->device()->Flush();
    if (o.fullscreen) SDL_SetWindowFullscreen(st.gl->Window(), SDL_WINDOW_FULLSCREEN_DESKTOP);
    st.input = std::make_unique<WindowInput>(st.gl->Window());
    st.input->SetEscapeQuits(platform.escapeQuits);
    st.hostPacesFrames = platform.hostPacesFrames;
    st.last = st.frameStart = SDL_GetPerformanceCounter();
    st.freq = static_cast<double>(SDL_GetPerformanceFrequency());
    return app;
}

bool WindowedApp::Step() {
    State& s = *s_;
    bool running = s.input->Pump();
    if (s.rumble) {
        if (s.input->TakeControllersChanged()) s.rumble->Refresh();
        s.rumble->Update(s.clock);
    }
    const int vsync = s.options.uncapped ? 0 : Application::vSyncCount();
    if (vsync != s.vsync && !s.hostPacesFrames) {
        s.vsync = vsync;
        s.gl->SetVsync(s.vsync > 0);
    }
    int dw, dh;
    s.gl->DrawableSize(dw, dh);
    Screen::Set(dw, dh);
    s.render->SetViewport(dw, dh);
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = static_cast<double>(now - s.last) / s.freq;
    s.last = s.frameStart = now;
    s.clock += dt;
    if (s.run.events) s.run.events->SetClock(s.clock, Time::frameCount());
    GetTimeState().paused = s.input->paused();
    s.world->RunFrame(static_cast<float>(dt));
    // A window honours --screenshot and --until too, so a play-test with real input
    // can be recorded and ended like a headless run.
    const AppOptions& o = s.options;
    if (s.shot.size() != o.screenshots.size()) s.shot.assign(o.screenshots.size(), false);
    Image img;
    bool read = false;
    for (size_t i = 0; i < s.shot.size(); ++i) {
        if (s.shot[i] || s.clock + 1e-9 < o.screenshots[i].at) continue;
        s.shot[i] = true;
        std::string err;
        if (!read) read = s.render->device()->ReadPixels(img);
        if (!read || !SavePng(o.screenshots[i].file, img, &err))
            Log::Error("screenshot " + o.screenshots[i].file + " failed: " + err);
        else
            Log::Info("screenshot written: " + o.screenshots[i].file);
    }
    s.gl->Present();
    // Sound is synthesised a clip a frame once the first frames are out (music a moment
    // late rather than the first frame).
    if (++s.steps > 2) Audio::MakePendingClip();
    // Uncapped, a frame ends when the GPU is done with it, so its time is all it cost.
    if (s.options.uncapped) {
        const Uint64 before = SDL_GetPerformanceCounter();
        s.render->device()->Finish();
        s.gpuWait = static_cast<double>(SDL_GetPerformanceCounter() - before) / s.freq;
    }
    if (Application::quitRequested()) running = false;
    if (o.until && s.clock > *o.until + 1e-9) running = false;
    return running;
}

void WindowedApp::WaitForNextFrame() {
    const State& s = *s_;
    int fps = s.options.uncapped ? 0 : Application::targetFrameRate();
    if (s.input->paused()) fps = 10;  // nothing moves: keep the machine quiet
    if (fps > 0) {
        double budget = 1.0 / fps;
        double used = static_cast<double>(SDL_GetPerformanceCounter() - s.frameStart) / s.freq;
        if (used < budget) SDL_Delay(static_cast<Uint32>((budget - used) * 1000.0));
    }
}

double WindowedApp::lastGpuWait() const { return s_->gpuWait; }

void WindowedApp::ResetClock() {
    State& s = *s_;
    Uint64 now = SDL_GetPerformanceCounter();
    s.clock += static_cast<double>(now - s.last) / s.freq;
    s.last = now;
}

int WindowedApp::Finish() {
    if (s_->finished) return 0;
    s_->finished = true;
    return ::Finish(s_->run, 0);
}

EventStream* WindowedApp::events() const { return s_->run.events.get(); }
GameHooks& WindowedApp::hooks() const { return s_->run.hooks; }

namespace {

int RunWindowed(const AppOptions& o, GameHooks& hooks) {
    int status = 0;
    auto app = WindowedApp::Start(o, hooks, PlatformSetup{}, &status);
    if (!app) return status;
    for (;;) {
        bool running = app->Step();
        app->WaitForNextFrame();
        if (!running) break;
    }
    return app->Finish();
}

}  // namespace

int RunApp(const AppOptions& o, GameHooks& hooks) {
    if (!o.headless) return RunWindowed(o, hooks);
    PlatformScope platform(hooks);
    Run run{o, hooks, nullptr, nullptr, nullptr};
    if (int s = OpenEvents(run)) return s;
    int status = RunHeadless(run);
    Analytics::SetJournal(nullptr);
    Prefs::SetStore(nullptr);
    return status;
}
