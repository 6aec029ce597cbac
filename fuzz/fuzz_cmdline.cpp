// The command line: NUL-separated arguments. Parsing never crashes, errors are one
// line, and what it accepts keeps a headless run finite.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/CommandLine.h"

// Splits the input at zero bytes, so "a", 0, "b" becomes two arguments. Empty input still yields
// one empty argument, and a trailing zero adds an empty one at the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += static_cast<char>(data[i]);
    }
    ParseResult r = ParseCommandLine(args);
    if (!r.ok()) {
        if (r.error.find('\n') != std::string::npos || r.error.find('\x1b') != std::string::npos) std::abort();
        return 0;
    }
    const AppOptions& o = r.options;
    // Written as a negated range so that NaN, which fails both comparisons, aborts too.
    if (!(o.frameDt >= kMinFrameDt && o.frameDt <= 1)) std::abort();
    // CheckRunLength reports a problem as text, so an empty result means the length is accepted.
    if (o.until && (!std::isfinite(*o.until) || *o.until < 0 || !CheckRunLength(*o.until, o.frameDt).empty())) std::abort();
    for (const auto& s : o.screenshots)
        if (!std::isfinite(s.at) || s.at < 0 || s.at > kMaxRunSeconds || s.file.empty()) std::abort();
    if (o.width < 64 || o.height < 64 || o.width > 16384 || o.height > 16384) std::abort();
    return 0;
}
