// The services' platform calls on SDL: a link reaches the system's opener only after
// the checks, and never from a headless run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "engine/app/AppHost.h"
#include "engine/core/World.h"
#include "engine/platform_sdl/SdlPlatform.h"
#include "engine/services/Application.h"
#include "engine/services/Platform.h"
#include "tests/services/ServiceTestSupport.h"

namespace {

// A fake xdg-open first on PATH (SDL runs it on Linux) that writes down each link it
// is handed, so a test sees what really reached the system.
struct FakeSystemOpener {
    TempDir dir;
    std::string log = dir.File("opened");
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";

    FakeSystemOpener() {
        const std::string tool = dir.File("xdg-open");
        WriteFile(tool, "#!/bin/sh\necho \"$1\" >> '" + log + "'\n");
        chmod(tool.c_str(), 0755);
        setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    }
    ~FakeSystemOpener() { setenv("PATH", oldPath.c_str(), 1); }

    // SDL hands the link to a detached child: wait a little for it.
    std::string Opened(double seconds) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string text;
        while ((text = ReadFile(log)).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return text;
    }
};

struct LinkHooks : GameHooks {
    void Register(World& world, const AppOptions&) override {
        world.RegisterScene(0, {"Links", [] { Application::OpenURL("https://example.org/from-a-script"); }});
    }
    int SceneIndex(const std::string&) override { return 0; }
    nlohmann::json State() override { return nlohmann::json::object(); }
    std::vector<std::string> ValidateContent() override { return {}; }
};

TEST(SdlPlatform, LinksReachTheSystemOnlyWhenCheckedAndNeverFromAHeadlessRun) {
    FakeSystemOpener system;
    LogCapture log;
    Application::Reset();
    SdlPlatformServices sdl;
    PlatformServices* before = Platform::Install(&sdl);

    EXPECT_FALSE(Application::OpenURL("javascript:alert(1)"));
    EXPECT_FALSE(Application::OpenURL("https://user:secret@example.org/"));
    EXPECT_TRUE(Application::OpenURL("https://example.org/checked"));
    EXPECT_EQ(system.Opened(5), "https://example.org/checked\n") << "only the checked link";

    // No platform: nothing to open with, said in one line.
    Platform::Install(nullptr);
    log.lines.clear();
    EXPECT_FALSE(Application::OpenURL("https://example.org/nowhere"));
    EXPECT_EQ(log.Count({"cannot open https://example.org/nowhere: no platform"}), 1) << log.All();
    Platform::Install(before);

    // A headless run installs the SDL back-end too, and still opens nothing.
    TempDir dir;
    AppOptions o;
    o.headless = true;
    o.until = 0.1;
    o.prefsFile = dir.File("prefs.json");
    LinkHooks hooks;
    log.lines.clear();
    ASSERT_EQ(RunApp(o, hooks), 0);
    Application::Reset();
    EXPECT_EQ(log.Count({"headless run: not opening https://example.org/from-a-script"}), 1) << log.All();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFile(system.log), "https://example.org/checked\n");
    EXPECT_EQ(Platform::Installed(), before) << "the run puts the platform back";
}

}  // namespace
