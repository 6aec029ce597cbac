// Input scripts: parsing any bytes ends in a script or one error line, and a parsed
// script plays against a stand-in target without a crash.
#include <cstdlib>
#include <string>

#include "engine/headless/InputScript.h"
#include "engine/services/Log.h"

namespace {
struct NullTarget final : ScriptTarget {
    std::optional<glm::vec2> WorldToScreen(float x, float z) override { return glm::vec2(x * 10 + 200, z * 10 + 400); }
    std::optional<glm::vec2> FindObjectPosition(const std::string& name) override {
        if (name.size() % 2) return std::nullopt;
        return glm::vec2(float(name.size()), 1.0f);
    }
    glm::vec2 ScreenCenter() override { return {270, 480}; }
    bool ClickButton(const std::string& name) override { return !name.empty() && name[0] == 'N'; }
    bool PressKey(const std::string& name) override { return name.size() == 1; }
    void Dump() override {}
    void TouchDown(int, glm::vec2) override {}
    void TouchMove(int, glm::vec2) override {}
    void TouchUp(int, glm::vec2) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Log::SetStderrEnabled(false), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptParseResult r = ParseInputScript(text, "fuzz.json");
    if (!r) {
        if (r.error.empty() || r.error.find('\n') != std::string::npos || r.error.find('\x1b') != std::string::npos)
            std::abort();
        return 0;
    }
    ScriptPlayer player(std::move(*r.script));
    NullTarget target;
    // A few seconds of frames, then frames past every step: a gesture reports one
    // position per frame (press, where it is, the end, the lift), so a few more.
    for (int frame = 0; frame < 60; ++frame) player.Update(frame * 0.1, target);
    for (int frame = 0; frame < 64 && !player.Finished(); ++frame) player.Update(1e6 + frame, target);
    if (!player.Finished()) std::abort();
    return 0;
}
