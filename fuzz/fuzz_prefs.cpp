// The preference store over both copies in memory: loading any bytes never crashes,
// a damaged main copy is never lost, and what the store saves reads back the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "engine/services/Log.h"
#include "engine/services/Prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (Log::SetStderrEnabled(false), true);
    (void)quiet;
    FuzzedDataProvider in(data, size);
    auto storage = std::make_unique<MemoryPrefsStorage>();
    MemoryPrefsStorage* held = storage.get();
    if (in.ConsumeBool()) held->main = in.ConsumeRandomLengthString(size);
    if (in.ConsumeBool()) held->backup = in.ConsumeRemainingBytesAsString();
    const auto originalMain = held->main;

    PrefStore store(std::move(storage));
    const nlohmann::json loaded = store.AllValues();
    // A main copy that did not load is either repaired from the backup or kept aside.
    if (originalMain && store.loadedFrom() == PrefsSource::Defaults &&
        (held->setAside.empty() || held->setAside.back() != *originalMain))
        std::abort();

    // Saved and read again through the same storage: the same values.
    store.SetString("fuzz check", "\x01\n\"");
    if (!store.Save()) std::abort();
    nlohmann::json expected = loaded;
    expected["fuzz check"] = "\x01\n\"";
    PrefStore again(std::make_unique<MemoryPrefsStorage>(*held));
    if (again.loadedFrom() != PrefsSource::Main || again.AllValues() != expected) std::abort();
    return 0;
}
