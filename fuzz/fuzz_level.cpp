// A level file as the game reads it: the loader and validation's extra checks. Every
// input must end in a template or in one error line; never a crash or a hang.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Resources.h"
#include "game/game/LevelTemplates.h"
#include "engine/services/Log.h"

namespace {
std::string gFile;

void Setup() {
    char pattern[] = "/tmp/roundup-fuzz-level-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    std::filesystem::create_directories(std::string(pattern) + "/Levels");
    gFile = std::string(pattern) + "/Levels/Level 4.json";
    Log::SetStderrEnabled(false);
    Resources::AddSearchPath(pattern, true);
    Resources::AddSearchPath(ROUNDUP_SOURCE_DIR "/content");
    EnsureGameResources();
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(gFile).parent_path().parent_path()); });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (Setup(), true);
    (void)ready;
    {
        std::ofstream out(gFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::string check;
    TemplateResult r = CheckLevelTemplate("Levels/Level 4", &check);
    const std::string& error = r ? check : r.error;
    if (!r && error.empty()) std::abort();  // a failure must say why
    if (error.find('\n') != std::string::npos || error.find('\x1b') != std::string::npos) std::abort();
    return 0;
}
