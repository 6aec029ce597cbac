/*
 * Fills the global table of GL function pointers and can put an error-checking wrapper in front of
 * each. The driver's own pointers are kept in a second table, which the wrappers call. Loading
 * goes into a local table first, so a failed load leaves the pointers from an earlier one in
 * place.
 */
#include "engine/render_gl/GlFunctions.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "engine/core/Diagnostics.h"

GlApi gl;

namespace {

GlApi real;
bool checking = false;
int errorsLogged = 0;

void Check(const char* call) {
    const GLenum e = real.GetError();
    // The error has been read, and so cleared, before the limit of 50 messages is tested.
    if (e == GL_NO_ERROR || errorsLogged >= 50) return;
    ++errorsLogged;
    CoreError(std::string("GL error ") + std::to_string(e) + " after " + call);
}

// One wrapper per entry point: calls the real one, then asks for the error.
template <auto Member, const char* Name, typename F>
struct Checked;
template <auto Member, const char* Name, typename R, typename... A>
struct Checked<Member, Name, R (*)(A...)> {
    static R Call(A... a) {
        if constexpr (std::is_void_v<R>) {
            (real.*Member)(a...);
            Check(Name);
        } else {
            R r = (real.*Member)(a...);
            Check(Name);
            return r;
        }
    }
};

// A string literal cannot be a template argument, so each name gets an array of its own.
#define ROUNDUP_GL_NAME(type, name, symbol) constexpr char kName##name[] = #symbol;
ROUNDUP_GL_FUNCTIONS(ROUNDUP_GL_NAME)
#undef ROUNDUP_GL_NAME

void InstallChecks() {
#define ROUNDUP_GL_WRAP(type, name, symbol) gl.name = &Checked<&GlApi::name, kName##name, type>::Call;
    ROUNDUP_GL_FUNCTIONS(ROUNDUP_GL_WRAP)
#undef ROUNDUP_GL_WRAP
    gl.GetError = real.GetError;  // asking for the error must not clear it
}

}  // namespace

bool LoadGlFunctions(std::string* missing, bool checkEveryCall) {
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
    real = loaded;
    const char* env = std::getenv("ROUNDUP_GL_DEBUG");
    checking = checkEveryCall || (env && *env && std::strcmp(env, "0") != 0);
    // The wrappers call through real, so it has to be filled before they are installed.
    if (checking) InstallChecks();
    else gl = loaded;
    return true;
}

bool GlChecksEveryCall() { return checking; }
