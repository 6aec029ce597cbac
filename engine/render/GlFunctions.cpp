/*
 * Fills the global gl table with entry points that SDL looks up by symbol name, and replaces it
 * only once every lookup has succeeded, so a failed load leaves it unchanged.
 */
#include "render/GlFunctions.h"

#include <SDL.h>

GlApi gl;

bool LoadGlFunctions(std::string* missing) {
    GlApi loaded;
    std::string absent;
#define ROUNDUP_GL_LOAD(type, name, symbol)                                              \
    loaded.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#symbol));                \
    if (!loaded.name) absent += (absent.empty() ? "" : ", ") + std::string(#symbol);
    ROUNDUP_GL_FUNCTIONS(ROUNDUP_GL_LOAD)
#undef ROUNDUP_GL_LOAD
    if (!absent.empty()) {
        if (missing) *missing = absent;
        return false;
    }
    gl = loaded;
    return true;
}
