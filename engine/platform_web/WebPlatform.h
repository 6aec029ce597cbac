#pragma once
// The platform services of the browser build: preferences and the analytics journal in
// the page's localStorage, haptics through the vibration call, links in a new tab.
// WebAssembly builds only.
#ifdef __EMSCRIPTEN__
#include <string>

#include "engine/services/Haptics.h"
#include "engine/services/Storage.h"

// localStorage, not IndexedDB: it answers synchronously, as PrefsStorage reads must, and
// each setItem is atomic. The main copy is under `key`, the backup under `key + ".bak"`.
// Where the browser refuses storage (private modes, blocked site data, a full quota)
// reads and writes fail with its reason and the prefs keep their values in memory.
class LocalStoragePrefsStorage final : public PrefsStorage {
public:
    explicit LocalStoragePrefsStorage(std::string key = "roundup/prefs");
    StorageRead Read(PrefsCopy copy) override;
    [[nodiscard]] bool Write(const std::string& bytes, bool keepBackup, std::string* error) override;
    std::string Describe(PrefsCopy copy) const override;
    // A damaged main copy moves to key + ".damaged-<ISO time>"; the newest few are kept.
    std::string SetAsideMain(std::string* error) override;
    static constexpr int kDamagedKept = 3;

private:
    std::string KeyOf(PrefsCopy copy) const { return copy == PrefsCopy::Main ? key_ : key_ + ".bak"; }
    std::string key_;
};

// The last kMaxLines analytics lines under one localStorage key: a page has no folder to
// grow a file in, and an unbounded journal would eat the quota the prefs need.
class LocalStorageJournal final : public JournalStorage {
public:
    static constexpr int kMaxLines = 200;
    explicit LocalStorageJournal(std::string key = "roundup/analytics") : key_(std::move(key)) {}
    [[nodiscard]] bool Append(const std::string& line, std::string* error) override;

private:
    std::string key_;
};

// navigator.vibrate where the browser has it; elsewhere pulses are silent (logged once).
// Browsers ignore vibration before the player's first tap, so none is asked for then.
class VibrationHapticBackend final : public HapticBackend {
public:
    void Play(HapticKind kind) override;
    const char* Name() const override { return "vibration"; }

private:
    bool warned_ = false;
};

// Opens an http(s) link (already checked by Application::OpenURL) in a new tab that
// cannot reach back to the game's page. False when the browser blocked the tab.
bool OpenInNewTab(const std::string& url);

#endif
