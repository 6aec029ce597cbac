#pragma once
#include <string>

// Engine-internal log hook. The services' Log installs itself here; until then lines
// go to stderr. Levels: 0 info, 1 warning, 2 error.
using CoreLogSink = void (*)(int level, const std::string& text);
void SetCoreLogSink(CoreLogSink sink);
void CoreLog(int level, const std::string& text);
inline void CoreWarn(const std::string& text) { CoreLog(1, text); }
inline void CoreError(const std::string& text) { CoreLog(2, text); }
