#include "app/AppHost.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/EngineSetup.h"
#include "core/Diagnostics.h"
#include "core/GameObject.h"
#include "core/Input.h"
#include "core/Random.h"
#include "core/Resources.h"
#include "core/Time.h"
#include "core/World.h"
#include "headless/EventStream.h"
#include "headless/InputScript.h"
#include "render/GlContext.h"
#include "render/GlRenderDevice.h"
#include "render/NullRenderDevice.h"
#include "render/Png.h"
#include "scene/Camera.h"
#include "scene/Renderers.h"
#include "services/Analytics.h"
#include "services/Application.h"
#include "services/Storage.h"
#include "services/Log.h"
#include "services/Prefs.h"

namespace {

// Script actions go through the same input queue as real fingers.
class AppScriptTarget : public ScriptTarget {
public:
    explicit AppScriptTarget(GameHooks& hooks, EventStream* events) : hooks_(hooks), events_(events) {}
    std::optional<glm::vec2> WorldToScreen(float x, float z) override {
        Camera* cam = Camera::main();
        if (!cam) return std::nullopt;
        Vector3 s = cam->WorldToScreenPoint({x, 0.1f, z});
        return glm::vec2(s.x, s.y);
    }
    std::optional<glm::vec2> FindObjectPosition(const std::string& name) override {
        GameObject* go = GameObject::Find(name);
        if (!go) return std::nullopt;
        Vector3 p = go->transform()->position();
        return glm::vec2(p.x, p.z);
    }
    glm::vec2 ScreenCenter() override { return {Screen::width() * 0.5f, Screen::height() * 0.5f}; }
    bool ClickButton(const std::string& name) override { return EngineClickButton(name); }
    bool PressKey(const std::string& name) override {
        if (SDL_GetKeyFromName(name.c_str()) == SDLK_UNKNOWN) return false;
        Input::QueueKey(name);
        return true;
    }
    void Dump() override {
        if (events_) events_->State(hooks_.State());
    }
    void TouchDown(int id, glm::vec2 s) override { Input::QueueTouchDown(id, {s.x, s.y}); }
    void TouchMove(int id, glm::vec2 s) override { Input::QueueTouchMove(id, {s.x, s.y}); }
    void TouchUp(int id, glm::vec2 s) override { Input::QueueTouchUp(id, {s.x, s.y}); }

private:
    GameHooks& hooks_;
    EventStream* events_;
};

struct Run {
    const AppOptions& o;
    GameHooks& hooks;
    std::unique_ptr<EventStream> events;
    std::unique_ptr<PrefStore> prefs;
    std::unique_ptr<FileJournal> analytics;
};

int Setup(Run& run, World& world) {
    const AppOptions& o = run.o;
    Random::InitState(o.seed ? *o.seed : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (auto it = o.contentDirs.rbegin(); it != o.contentDirs.rend(); ++it) Resources::AddSearchPath(*it, true);
    run.prefs = PrefStore::OpenFile(o.prefsFile);
    Prefs::SetStore(run.prefs.get());
    std::string prefsPath = o.prefsFile.empty() ? DefaultPrefsPath() : o.prefsFile;
    run.analytics = std::make_unique<FileJournal>(PathBeside(prefsPath, "analytics.jsonl"));
    Analytics::SetJournal(run.analytics.get());
    run.hooks.SetEventStream(run.events.get());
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
    if (run.events) run.events->State(run.hooks.State());
    Prefs::Flush();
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
        if (gl) device = GlRenderDevice::Create(*gl, &err);
        if (!device) {
            std::fprintf(stderr, "roundup: cannot render screenshots: %s\n", err.c_str());
            return 2;
        }
    } else {
        device = std::make_unique<NullRenderDevice>();
    }
    Screen::Set(o.width, o.height);
    // A script must never open a real browser.
    Application::SetUrlOpener([](const std::string& url) {
        Log::Info("headless run: not opening " + url);
        return true;
    });
    World world;
    RenderSystem* render = InstallEngineSystems(world, std::move(device));
    render->SetEnabled(false);
    if (int s = Setup(run, world)) return s;
    if (auto err = run.hooks.ContentError()) {
        std::fprintf(stderr, "%s\n", err->c_str());
        if (run.events) run.events->State(run.hooks.State());
        return 3;
    }
    std::optional<ScriptPlayer> player;
    if (script) player.emplace(std::move(*script));
    AppScriptTarget target(run.hooks, run.events.get());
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
            return 3;
        }
        ++frame;
    }
    if (run.events) run.events->SetClock(static_cast<double>(frame) * o.frameDt, frame);
    return Finish(run, 0);
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int RunWindowed(Run& run) {
    const AppOptions& o = run.o;
    if (!HasDisplay()) {
        std::fprintf(stderr, "roundup: no display found; run with --headless for a run without a window\n");
        return 2;
    }
    GlContextDesc d;
    d.width = o.width;
    d.height = o.height;
    std::string err;
    auto gl = GlContext::Create(d, &err);
    std::unique_ptr<RenderDevice> device;
    if (gl) device = GlRenderDevice::Create(*gl, &err);
    if (!device) {
        std::fprintf(stderr, "roundup: cannot open a window: %s; try --headless\n", err.c_str());
        return 2;
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    int dw, dh;
    gl->DrawableSize(dw, dh);
    Screen::Set(dw, dh);
    int status = 0;
    {
        World world;
        RenderSystem* render = InstallEngineSystems(world, std::move(device));
        if (int s = Setup(run, world)) return s;
        if (o.fullscreen) SDL_SetWindowFullscreen(gl->Window(), SDL_WINDOW_FULLSCREEN_DESKTOP);
        WindowInput input(gl->Window());
        Uint64 last = SDL_GetPerformanceCounter();
        double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        double start = 0;
        bool running = true;
        while (running) {
            running = input.Pump();
            gl->DrawableSize(dw, dh);
            Screen::Set(dw, dh);
            render->SetViewport(dw, dh);
            Uint64 now = SDL_GetPerformanceCounter();
            double dt = static_cast<double>(now - last) / freq;
            last = now;
            start += dt;
            if (run.events) run.events->SetClock(start, Time::frameCount());
            GetTimeState().paused = input.paused();
            world.RunFrame(static_cast<float>(dt));
            gl->Present();
            if (Application::quitRequested()) running = false;
            int fps = Application::targetFrameRate();
            if (input.paused()) fps = 10;  // nothing moves: keep the machine quiet
            if (fps > 0) {
                double budget = 1.0 / fps;
                double used = static_cast<double>(SDL_GetPerformanceCounter() - now) / freq;
                if (used < budget) SDL_Delay(static_cast<Uint32>((budget - used) * 1000.0));
            }
        }
        status = Finish(run, 0);
    }
    return status;
}

}  // namespace

int RunApp(const AppOptions& o, GameHooks& hooks) {
    Run run{o, hooks, nullptr, nullptr, nullptr};
    if (!o.eventsFile.empty()) {
        std::string err;
        run.events = EventStream::Open(o.eventsFile, &err);
        if (!run.events) {
            std::fprintf(stderr, "roundup: %s\n", err.c_str());
            return 2;
        }
    }
    bool headless = o.headless;
    int status = headless ? RunHeadless(run) : RunWindowed(run);
    Analytics::SetJournal(nullptr);
    Prefs::SetStore(nullptr);
    return status;
}
