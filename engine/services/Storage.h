#pragma once
// The one storage back-end for preferences and the analytics journal. Desktop keeps
// files; a browser build supplies its own PrefsStorage over the browser's storage.
#include <optional>
#include <string>
#include <vector>

// The two stored copies of the preferences: the live one and the previous good one.
enum class PrefsCopy { Main, Backup };

struct StorageRead {
    enum class Status { Ok, Missing, Failed };
    Status status = Status::Missing;
    std::string bytes;  // Ok: the whole copy
    std::string error;  // Failed: what went wrong, one line
};

class PrefsStorage {
public:
    virtual ~PrefsStorage() = default;
    // The bytes of one copy. A half-written temporary is never returned.
    virtual StorageRead Read(PrefsCopy copy) = 0;
    // Replaces the main copy atomically and durably. With keepBackup the current main
    // copy becomes the backup; without it the backup is left alone (used when the main
    // copy is known bad, so it cannot push out a good backup). On failure returns false
    // with *error set, and the stored copies are as they were.
    [[nodiscard]] virtual bool Write(const std::string& bytes, bool keepBackup, std::string* error) = 0;
    // Where a copy lives, for log lines.
    virtual std::string Describe(PrefsCopy copy) const = 0;
    // Moves a damaged main copy out of the way, kept but never read again, so that the
    // next Write cannot overwrite it. Returns where it went, or "" with *error set (the
    // main copy is then still in place). Back-ends that cannot keep one say so.
    virtual std::string SetAsideMain(std::string* error) {
        *error = "this storage cannot keep a damaged copy";
        return "";
    }
};

// "<file>" is the main copy, "<file>.bak" the backup and "<file>.tmp-<pid>-<n>" a file
// being written, unique per writer so two instances on one file never write into each
// other's. A write goes: temporary written, flushed and synced; main renamed to .bak;
// temporary renamed to main; folder synced. A crash at any point leaves a readable main
// or backup; a leftover temporary is never read, and the first write of a later run
// removes those whose process is gone. A damaged main copy is set aside as
// "<file>.damaged-<UTC time>"; the newest kDamagedKept of those are kept.
class FilePrefsStorage final : public PrefsStorage {
public:
    explicit FilePrefsStorage(std::string path);
    StorageRead Read(PrefsCopy copy) override;
    [[nodiscard]] bool Write(const std::string& bytes, bool keepBackup, std::string* error) override;
    std::string Describe(PrefsCopy copy) const override;

    const std::string& path() const { return path_; }
    std::string backupPath() const { return path_ + ".bak"; }
    std::string SetAsideMain(std::string* error) override;

    static constexpr int kDamagedKept = 3;

private:
    std::string NewTempPath() const;
    void RemoveStaleTemps();

    std::string path_;
    bool swept_ = false;
};

// Both copies in memory: for tests and fuzzing, where files would only be slow.
class MemoryPrefsStorage final : public PrefsStorage {
public:
    StorageRead Read(PrefsCopy copy) override;
    [[nodiscard]] bool Write(const std::string& bytes, bool keepBackup, std::string* error) override;
    std::string Describe(PrefsCopy copy) const override { return copy == PrefsCopy::Main ? "memory" : "memory.bak"; }
    std::string SetAsideMain(std::string* error) override;

    std::optional<std::string> main, backup;
    std::vector<std::string> setAside;  // damaged main copies, oldest first
};

// Append-only lines (the analytics journal).
class JournalStorage {
public:
    virtual ~JournalStorage() = default;
    [[nodiscard]] virtual bool Append(const std::string& line, std::string* error) = 0;
};

class FileJournal final : public JournalStorage {
public:
    explicit FileJournal(std::string path) : path_(std::move(path)) {}
    // Appends line and a newline, flushed to the OS (not synced: losing the last few
    // analytics lines to a power cut is acceptable).
    [[nodiscard]] bool Append(const std::string& line, std::string* error) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Whole files past this are not ours; refuse them rather than load them whole.
constexpr long kMaxPrefsBytes = 16L * 1024 * 1024;

// prefs.json in the installed platform's per-user folder for Platform::Identity();
// "prefs.json" in the working folder when there is none (logged).
std::string DefaultPrefsPath();
// A file named name in the folder of file ("a/b/prefs.json", "x" -> "a/b/x").
std::string PathBeside(const std::string& file, const std::string& name);
