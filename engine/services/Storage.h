#pragma once
// The one storage back-end for preferences and the analytics journal. Desktop keeps
// files; a browser build supplies its own PrefsStorage over the browser's storage.
#include <string>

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
};

// "<file>" is the main copy, "<file>.bak" the backup and "<file>.tmp" the file being
// written. A write goes: .tmp written, flushed and synced; main renamed to .bak;
// .tmp renamed to main; folder synced. A crash at any point leaves a readable main
// or backup; a leftover .tmp is never read and is overwritten by the next write.
class FilePrefsStorage final : public PrefsStorage {
public:
    explicit FilePrefsStorage(std::string path);
    StorageRead Read(PrefsCopy copy) override;
    [[nodiscard]] bool Write(const std::string& bytes, bool keepBackup, std::string* error) override;
    std::string Describe(PrefsCopy copy) const override;

    const std::string& path() const { return path_; }
    std::string backupPath() const { return path_ + ".bak"; }
    std::string tempPath() const { return path_ + ".tmp"; }

private:
    std::string path_;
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

// prefs.json in SDL's per-user pref folder; "prefs.json" in the working folder when
// SDL has none (logged).
std::string DefaultPrefsPath();
// A file named name in the folder of file ("a/b/prefs.json", "x" -> "a/b/x").
std::string PathBeside(const std::string& file, const std::string& name);
