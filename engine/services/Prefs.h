#pragma once
// Preferences: 32-bit integers and strings by key, kept through a PrefsStorage.
// Set calls change memory and mark the store dirty; Save (and Flush, called on quit
// and when the app goes to the background) writes the pending values durably.
// SaveInBackground hands them to a writer thread instead, so a frame never waits for
// the disk; Save and Flush wait for it first.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "engine/services/Storage.h"

// Where the values a store started with came from.
enum class PrefsSource { Defaults, Main, Backup };

class PrefStore {
public:
    // Loads at once. A missing, empty, truncated or corrupt main copy falls back to the
    // backup, then to defaults, each logged. A damaged main copy that the backup does
    // not replace is set aside first (logged with where it went); when that fails,
    // nothing is saved this session rather than write over it. A null storage keeps values in memory only.
    explicit PrefStore(std::unique_ptr<PrefsStorage> storage);
    // A store over FilePrefsStorage(path); an empty path means DefaultPrefsPath().
    static std::unique_ptr<PrefStore> OpenFile(const std::string& path);
    ~PrefStore();  // writes pending values; uninstalls itself from Prefs
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    int GetInt(const std::string& key, int defaultValue = 0) const;  // default when absent or a string
    void SetInt(const std::string& key, int value);                  // replaces a string of that key
    std::string GetString(const std::string& key, const std::string& defaultValue = "") const;
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key) const;
    void DeleteKey(const std::string& key);
    void DeleteAll();

    // Writes pending values, after any background write still under way. Returns false
    // (logged) when the write failed; the values stay pending and the next Save tries
    // again. True means durably written.
    bool Save();
    bool Flush() { return Save(); }
    bool dirty() const { return dirty_; }

    // With background writes on, SaveInBackground takes a snapshot of the values and
    // returns at once; one writer thread writes it through the same storage protocol.
    // Snapshots not yet taken by the writer are replaced by newer ones (the last always
    // wins). Off (the default), or where there are no threads, it is Save.
    void SetBackgroundWrites(bool on);
    bool backgroundWrites() const;
    // Returns the snapshot's number, 0 when nothing was pending. A failed write is
    // reported (logged) at the next call here or to Save, and its values are pending
    // again.
    uint64_t SaveInBackground();
    // Waits until the writer has finished everything handed to it; false when the last
    // write failed.
    bool WaitForWrites();
    // The newest snapshot known durably written (numbers shared with Save's writes).
    uint64_t durableSnapshot() const;
    PrefsSource loadedFrom() const { return source_; }

    std::vector<std::string> Keys() const;  // sorted
    // Every key and value as one flat object (ints as numbers), e.g. for a state dump.
    nlohmann::json AllValues() const;
    // The stored form: {"version":1,"ints":{...},"strings":{...}}.
    std::string Serialize() const;

    PrefsStorage* storage() const { return storage_.get(); }

private:
    struct Impl;
    struct Writer;
    void Load();
    void CollectWrites();
    bool WriteNow(const std::string& bytes, uint64_t snapshot, std::string* error);
    bool Parse(const std::string& bytes, const std::string& where, std::string* why);
    void SetAsideDamagedMain();

    std::unique_ptr<PrefsStorage> storage_;
    std::unique_ptr<Impl> impl_;
    PrefsSource source_ = PrefsSource::Defaults;
    bool dirty_ = false;
    bool mainGood_ = false;  // the main copy as stored now is readable: keep it as the backup
    std::string saveBlocked_;  // why nothing may be written (a damaged copy still in the way)
    uint64_t snapshots_ = 0;   // numbers given out so far
    uint64_t durableSync_ = 0; // the last one Save wrote, while there is no writer
    bool backgroundOff_ = true;
    std::unique_ptr<Writer> writer_;
};

// The game's view: forwards to the installed store. The engine installs one at start;
// tests install their own. With none installed, values live in memory only (logged once).
class Prefs {
public:
    static void SetStore(PrefStore* store);  // not owned; null uninstalls
    static PrefStore* store();               // the installed store, or null
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    static bool Save();
    static bool Flush();  // quit and background
    static uint64_t SaveInBackground();  // see PrefStore::SaveInBackground
    static nlohmann::json AllValues();
};
