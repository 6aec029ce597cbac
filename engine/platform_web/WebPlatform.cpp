/*
 * Backs saved preferences, the journal, vibration and link opening with browser APIs. Each C++
 * method calls a small JavaScript function that catches exceptions and reports the outcome as a
 * number. Storage calls that have text to return leave it in one shared slot and encode its length
 * in that number, so TakePending must fetch it before another call overwrites the slot.
 */
#ifdef __EMSCRIPTEN__
#include "engine/platform_web/WebPlatform.h"

#include <emscripten.h>

#include "engine/services/Log.h"

// JavaScript hands strings back in two steps: a call leaves its text in
// Module.roundupPending and returns its UTF-8 length (or a negative code), then
// roundup_take_pending copies it into a buffer the caller made.
EM_JS(void, roundup_take_pending, (char* out, int capacity), {
    stringToUTF8(Module.roundupPending || "", out, capacity);
    Module.roundupPending = "";
});

namespace {

// length is the UTF-8 byte count without a terminator. stringToUTF8 also writes a closing zero
// byte, so the buffer has one extra byte that the resize drops.
std::string TakePending(int length) {
    std::string s(static_cast<size_t>(length) + 1, '\0');
    roundup_take_pending(s.data(), length + 1);
    s.resize(static_cast<size_t>(length));
    return s;
}

}  // namespace

// >= 0: the item's length (text pending); -1: no such item; <= -2: storage refused
// (reason pending, -length - 2).
EM_JS(int, roundup_storage_get, (const char* key), {
    try {
        var v = window.localStorage.getItem(UTF8ToString(key));
        if (v === null) return -1;
        Module.roundupPending = v;
        return lengthBytesUTF8(v);
    } catch (e) {
        Module.roundupPending = "localStorage refused: " + (e && e.name ? e.name + ": " + e.message : String(e));
        // -1 already means a missing item, so refusals start at -2: a 40-byte reason returns -42,
        // from which Read recovers 40.
        return -lengthBytesUTF8(Module.roundupPending) - 2;
    }
});

// 0: done; < 0: refused (reason pending, -length - 1), with the stored items as they were.
EM_JS(int, roundup_storage_put, (const char* key, const char* backupKey, const char* bytes, int length, int keepBackup), {
    var ls, mainKey = UTF8ToString(key), bakKey = UTF8ToString(backupKey), oldBak = null;
    try {
        ls = window.localStorage;
        var value = UTF8ToString(bytes, length);
        // Remembered before the main item is copied over it, so a refused main write can put it
        // back. With no main item yet, the backup stays as it is.
        oldBak = ls.getItem(bakKey);
        if (keepBackup) {
            var main = ls.getItem(mainKey);
            if (main !== null) ls.setItem(bakKey, main);
        }
        try {
            ls.setItem(mainKey, value);
        } catch (e) {
            // A nearly full storage can accept the backup and then refuse the main item. The
            // backup is undone here, and the rethrow lets the outer catch report the reason.
            if (keepBackup) {
                if (oldBak === null) ls.removeItem(bakKey); else ls.setItem(bakKey, oldBak);
            }
            throw e;
        }
        return 0;
    } catch (e) {
        Module.roundupPending = "localStorage refused the write: " + (e && e.name ? e.name + ": " + e.message : String(e));
        return -lengthBytesUTF8(Module.roundupPending) - 1;
    }
});

LocalStoragePrefsStorage::LocalStoragePrefsStorage(std::string key) : key_(std::move(key)) {}

std::string LocalStoragePrefsStorage::Describe(PrefsCopy copy) const { return "localStorage[" + KeyOf(copy) + "]"; }

StorageRead LocalStoragePrefsStorage::Read(PrefsCopy copy) {
    StorageRead r;
    int n = roundup_storage_get(KeyOf(copy).c_str());
    if (n == -1) return r;  // Missing
    if (n < -1) {
        r.status = StorageRead::Status::Failed;
        r.error = TakePending(-n - 2);
        return r;
    }
    r.status = StorageRead::Status::Ok;
    r.bytes = TakePending(n);
    return r;
}

bool LocalStoragePrefsStorage::Write(const std::string& bytes, bool keepBackup, std::string* error) {
    int rc = roundup_storage_put(KeyOf(PrefsCopy::Main).c_str(), KeyOf(PrefsCopy::Backup).c_str(), bytes.data(),
                                 static_cast<int>(bytes.size()), keepBackup ? 1 : 0);
    if (rc == 0) return true;
    // A 40-byte reason arrives as -41. It is fetched even when error is null, which also empties
    // the shared slot.
    std::string why = TakePending(-rc - 1);
    if (error) *error = why;
    return false;
}

// Moves the main item to key + ".damaged-" + the time, keeping the newest `keep` of
// those. >= 0: the new key's length (key pending); < 0: refused (reason pending,
// -length - 1), the main item still in place.
EM_JS(int, roundup_storage_set_aside, (const char* key, int keep), {
    try {
        var ls = window.localStorage, k = UTF8ToString(key);
        var v = ls.getItem(k);
        if (v === null) throw new Error("no main item");
        var prefix = k + ".damaged-";
        var target = prefix + new Date().toISOString();
        for (var n = 2; ls.getItem(target) !== null; ++n) target = prefix + new Date().toISOString() + "-" + n;
        // Copying comes before removing: if the copy is refused, the exception leaves the main
        // item untouched.
        ls.setItem(target, v);
        ls.removeItem(k);
        // Names are collected before any is removed, because removals can shift the positions
        // key(i) counts by.
        var kept = [];
        for (var i = 0; i < ls.length; ++i) {
            var name = ls.key(i);
            if (name && name.indexOf(prefix) === 0) kept.push(name);
        }
        // ISO times sort as text in time order, oldest first. With five copies and keep at 3, j
        // takes 0 and 1, and those two are removed.
        kept.sort();
        for (var j = 0; j + keep < kept.length; ++j) ls.removeItem(kept[j]);
        Module.roundupPending = "localStorage[" + target + "]";
        return lengthBytesUTF8(Module.roundupPending);
    } catch (e) {
        Module.roundupPending = "localStorage refused to keep the damaged copy: " + (e && e.name ? e.name + ": " + e.message : String(e));
        return -lengthBytesUTF8(Module.roundupPending) - 1;
    }
});

// On success the result names the new item in the same localStorage[...] form as Describe; an
// empty string means failure, with the reason in error.
std::string LocalStoragePrefsStorage::SetAsideMain(std::string* error) {
    int rc = roundup_storage_set_aside(KeyOf(PrefsCopy::Main).c_str(), kDamagedKept);
    if (rc >= 0) return TakePending(rc);
    *error = TakePending(-rc - 1);
    return "";
}

// 0: done; < 0: refused (reason pending, -length - 1).
EM_JS(int, roundup_journal_append, (const char* key, const char* line, int keep), {
    try {
        var ls = window.localStorage, k = UTF8ToString(key);
        var old = ls.getItem(k);
        // Splitting an empty string would yield one blank line, so a missing or empty journal
        // starts from an empty list.
        var lines = old ? old.split("\n") : [];
        lines.push(UTF8ToString(line));
        if (lines.length > keep) lines = lines.slice(lines.length - keep);
        ls.setItem(k, lines.join("\n"));
        return 0;
    } catch (e) {
        Module.roundupPending = "localStorage refused the journal line: " + (e && e.name ? e.name + ": " + e.message : String(e));
        return -lengthBytesUTF8(Module.roundupPending) - 1;
    }
});

bool LocalStorageJournal::Append(const std::string& line, std::string* error) {
    int rc = roundup_journal_append(key_.c_str(), line.c_str(), kMaxLines);
    if (rc == 0) return true;
    std::string why = TakePending(-rc - 1);
    if (error) *error = why;
    return false;
}

// 1: vibrating; 0: not now (no tap yet, or the browser said no); -1: no vibration at all.
EM_JS(int, roundup_vibrate, (int kind), {
    if (typeof navigator === "undefined" || typeof navigator.vibrate !== "function") return -1;
    if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return 0;
    var patterns = [[10], [20], [40], [20, 60, 20], [60, 40, 60, 40, 60]];
    try {
        // The numbers are milliseconds of vibration and pause in turn, so [20, 60, 20] is two
        // short pulses. A kind beyond the table gets a single 10 ms pulse.
        return navigator.vibrate(patterns[kind] || [10]) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

void VibrationHapticBackend::Play(HapticKind kind) {
    // A result of 0 stays silent, since a later call may work once the player has tapped; -1 is
    // logged once per back-end.
    if (roundup_vibrate(static_cast<int>(kind)) < 0 && !warned_) {
        warned_ = true;
        Log::Info("haptics: this browser cannot vibrate; pulses are not felt");
    }
}

EM_JS(int, roundup_open_tab, (const char* url), {
    try {
        var w = window.open(UTF8ToString(url), "_blank");
        if (!w) return 0;
        // Clearing opener cuts the new page's link back to this one. The noopener option of
        // window.open would make it return null, which the check above takes for a blocked tab.
        w.opener = null;
        return 1;
    } catch (e) {
        return 0;
    }
});

bool OpenInNewTab(const std::string& url) {
    if (roundup_open_tab(url.c_str())) return true;
    Log::Warn("application: the browser blocked a new tab for " + url);
    return false;
}

#endif
