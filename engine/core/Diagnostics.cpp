#include "core/Diagnostics.h"

#include <cstdio>

namespace {
CoreLogSink gSink = nullptr;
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
