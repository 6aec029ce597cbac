#pragma once
#include <string>

// Engine-internal log hook. The services' Log installs itself here; until then lines
// go to stderr. Levels: 0 info, 1 warning, 2 error.
using CoreLogSink = void (*)(int level, const std::string& text);
void SetCoreLogSink(CoreLogSink sink);
void CoreLog(int level, const std::string& text);
inline void CoreWarn(const std::string& text) { CoreLog(1, text); }
inline void CoreError(const std::string& text) { CoreLog(2, text); }

// The first line of each distinct case (the text names the object or the values, so each
// object or kind of fault is told once); later repeats of the same text are dropped.
void CoreWarnOnce(const std::string& text);

// Checks of contracts that must hold (a handle used after its object went, say). A failed
// check hands the expression, a hint for the one who hit it, and where, to the assert
// handler: by default an error line in the log and then abort, so the fault is seen where
// it is rather than as a crash further on. A game or a test installs its own handler
// (one that throws, say); a build may define ROUNDUP_ASSERT itself before this header.
using AssertHandler = void (*)(const char* expression, const char* hint, const char* file, int line);
// Returns the previous handler; null restores the default.
AssertHandler SetAssertHandler(AssertHandler handler);
void AssertFailed(const char* expression, const char* hint, const char* file, int line);
#ifndef ROUNDUP_ASSERT
#define ROUNDUP_ASSERT(condition, hint) \
    ((condition) ? static_cast<void>(0) : AssertFailed(#condition, hint, __FILE__, __LINE__))
#endif
