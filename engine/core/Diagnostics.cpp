/*
 * Sends engine messages to an installed sink, or to stderr when there is none. A failed check goes
 * to the assert handler, or without one is logged as an error before aborting. Both hooks are
 * plain function pointers, where null means the default.
 */
#include "engine/core/Diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>

namespace {
CoreLogSink gSink = nullptr;
AssertHandler gAssert = nullptr;
}

void SetCoreLogSink(CoreLogSink sink) { gSink = sink; }

void CoreLog(int level, const std::string& text) {
    if (gSink) {
        gSink(level, text);
        return;
    }
    static const char* kPrefix[] = {"", "warning: ", "error: "};
    std::fprintf(stderr, "%s%s\n", kPrefix[level < 0 || level > 2 ? 0 : level], text.c_str());
}

void CoreWarnOnce(const std::string& text) {
    static std::mutex m;
    static std::unordered_set<std::string> told;
    {
        // The lock ends before CoreWarn runs, so a sink that itself calls CoreWarnOnce does not
        // deadlock on this mutex.
        std::lock_guard lock(m);
        if (told.size() >= 1024) return;  // a flood of distinct texts: enough has been said
        if (!told.insert(text).second) return;
    }
    CoreWarn(text);
}

AssertHandler SetAssertHandler(AssertHandler handler) {
    AssertHandler old = gAssert;
    gAssert = handler;
    return old;
}

void AssertFailed(const char* expression, const char* hint, const char* file, int line) {
    // A handler that returns lets execution continue past the failed check.
    if (gAssert) {
        gAssert(expression, hint, file, line);
        return;
    }
    CoreError(std::string(file) + ":" + std::to_string(line) + ": check failed: " + expression + " (" + hint + ")");
    std::abort();
}
