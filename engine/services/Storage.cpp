/*
 * Stores a preferences blob as a main copy and a backup, on disk or in memory, appends journal
 * lines, and works out where the preferences file lives. A file save fills a new temporary, syncs
 * it, and then moves files into place by rename, so a reader opening the main path does not meet a
 * half-written one. A damaged main file can be moved aside under a time-stamped name, with older
 * ones trimmed. Failures come back as a status or false plus one line of text; a failed folder
 * sync after a rename is only logged.
 */
#include "engine/services/Storage.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/services/Log.h"
#include "engine/services/Platform.h"

namespace {

// Reads errno as it stands, so call it straight after the failing call, before a close or remove
// can change it.
std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Shared by all storage objects in the process, so two of them on one path still get different
// temporaries; the pid in the name separates processes.
std::atomic<unsigned> gTempCounter{0};

std::string FileNameOf(const std::string& file) {
    auto slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The result can be opened as it is: "a/b/prefs.json" gives "a/b", "/prefs.json" gives "/", and a
// bare "prefs.json" gives "." rather than an empty string.
std::string FolderOf(const std::string& file) {
    auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// Makes the renames in a folder durable.
bool SyncFolder(const std::string& folder, std::string* error) {
    // A rename changes the folder, not the file, so it is the folder's own descriptor that has to
    // be synced.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        *error = ErrnoText("cannot open folder", folder);
        return false;
    }
    bool ok = ::fsync(fd) == 0;
    if (!ok) *error = ErrnoText("cannot sync folder", folder);
    ::close(fd);
    return ok;
}

}  // namespace

FilePrefsStorage::FilePrefsStorage(std::string path) : path_(std::move(path)) {}

std::string FilePrefsStorage::Describe(PrefsCopy copy) const {
    return copy == PrefsCopy::Main ? path_ : backupPath();
}

StorageRead FilePrefsStorage::Read(PrefsCopy copy) {
    StorageRead result;
    const std::string file = Describe(copy);
    struct stat st {};
    // On some systems fopen succeeds on a directory and only the read fails, so directories are
    // caught here. If stat itself fails, fopen below decides the outcome through errno.
    if (::stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        result.status = StorageRead::Status::Failed;
        result.error = file + " is a directory, not a file";
        return result;
    }
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        // Only an absent file counts as Missing, the default status. A permission error, for
        // instance, must be Failed, or an existing file would look like a first run.
        if (errno == ENOENT) return result;  // Missing
        result.status = StorageRead::Status::Failed;
        result.error = ErrnoText("cannot open", file);
        return result;
    }
    char buffer[8192];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        result.bytes.append(buffer, n);
        // Checked after each chunk, so at most one buffer beyond the limit is held in memory. A
        // file of exactly kMaxPrefsBytes still passes.
        if (static_cast<long>(result.bytes.size()) > kMaxPrefsBytes) {
            std::fclose(f);
            result.bytes.clear();
            result.status = StorageRead::Status::Failed;
            result.error = file + ": larger than " + std::to_string(kMaxPrefsBytes) + " bytes";
            return result;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and a partial
    // read must not be reported as Ok.
    if (std::ferror(f)) {
        result.status = StorageRead::Status::Failed;
        result.error = ErrnoText("cannot read", file);
        result.bytes.clear();
    } else {
        result.status = StorageRead::Status::Ok;
    }
    std::fclose(f);
    return result;
}

// With path "prefs.json", pid 412 and the third save in the process this gives
// "prefs.json.tmp-412-3". It sits beside the main file because rename cannot cross file systems.
std::string FilePrefsStorage::NewTempPath() const {
    return path_ + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++gTempCounter);
}

// Temporaries of writers that were killed mid-save. One whose process still runs may
// be in the middle of its own save and is left alone.
void FilePrefsStorage::RemoveStaleTemps() {
    namespace fs = std::filesystem;
    // The prefix stops before the dash so that a bare ".tmp" name matches as well.
    const std::string prefix = FileNameOf(path_) + ".tmp";
    std::error_code ec;
    for (fs::directory_iterator it(FolderOf(path_), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        bool stale = rest.empty();  // the single name of earlier versions
        if (rest.size() > 1 && rest[0] == '-') {
            // For "-412-3" strtol stops at the second dash and yields 412. Signal 0 delivers
            // nothing and only tests for the process; EPERM means it exists under another user, so
            // ESRCH alone marks the file stale. Zero and negative values would address process
            // groups, hence the pid > 0 test.
            const long pid = std::strtol(rest.c_str() + 1, nullptr, 10);
            stale = pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
        }
        std::error_code rm;
        if (stale && it->is_regular_file(rm)) fs::remove(it->path(), rm);
    }
}

// Returns the new path, or "" with *error set and the main file still in place. Unlike Write, it
// needs a non-null error.
std::string FilePrefsStorage::SetAsideMain(std::string* error) {
    namespace fs = std::filesystem;
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        *error = ErrnoText("cannot look at", path_);
        return "";
    }
    if (!S_ISREG(st.st_mode)) {
        *error = path_ + " is not a regular file; leaving it where it is";
        return "";
    }
    // UTC to the microsecond: sortable, and two set asides never pick the same name
    // (a name reused after the oldest was dropped would sort first and go next).
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    char stamp[48];
    const size_t n = std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &utc);
    // Appends at the offset strftime returned: 1234567 ns becomes ".001234Z". The zero padding to
    // six digits keeps name order equal to time order.
    std::snprintf(stamp + n, sizeof stamp - n, ".%06ldZ", static_cast<long>(now.tv_nsec / 1000));
    const std::string target = path_ + ".damaged-" + stamp;
    std::error_code ec;
    // rename would silently replace an existing target, so that case is refused first.
    if (fs::exists(target, ec)) {
        *error = target + " already exists";
        return "";
    }
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        *error = ErrnoText("cannot move aside", path_);
        return "";
    }
    std::string syncError;
    // The file has already moved, so a failed sync is logged and not returned as a failure.
    if (!SyncFolder(FolderOf(path_), &syncError)) Log::Warn("prefs: " + syncError);

    // Keep the newest few; the names sort by time.
    const std::string prefix = FileNameOf(path_) + ".damaged-";
    std::vector<fs::path> kept;
    for (fs::directory_iterator it(FolderOf(path_), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code rf;
        if (it->path().filename().string().rfind(prefix, 0) == 0 && it->is_regular_file(rf)) kept.push_back(it->path());
    }
    std::sort(kept.begin(), kept.end());
    // With five files, indexes 0 and 1 are removed. Adding on the left avoids the unsigned wrap
    // that size() - kDamagedKept would give for fewer than three.
    for (size_t i = 0; i + kDamagedKept < kept.size(); ++i) {
        std::error_code rm;
        fs::remove(kept[i], rm);
    }
    return target;
}

bool FilePrefsStorage::Write(const std::string& bytes, bool keepBackup, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    // The sweep waits for the first save and runs once per object, so an object that only reads
    // deletes nothing.
    if (!swept_) {
        swept_ = true;
        RemoveStaleTemps();
    }
    const std::string temp = NewTempPath();

    FILE* f = std::fopen(temp.c_str(), "wbx");  // x: never into another writer's file
    if (!f) {
        *error = ErrnoText("cannot create", temp);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fflush hands the buffered bytes to the kernel and fsync sends them to disk, in that order.
    // Both come before the renames, or a power cut could leave the main name on incomplete data.
    ok = ok && std::fflush(f) == 0;
    ok = ok && ::fsync(::fileno(f)) == 0;
    if (!ok) *error = ErrnoText("cannot write", temp);
    // The file is closed even after an error, but an earlier message is kept.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        *error = ErrnoText("cannot close", temp);
    }
    if (!ok) {
        std::remove(temp.c_str());
        return false;
    }

    // ENOENT means there is no main copy yet, as on a first save; that is not a failure, and an
    // existing backup stays.
    if (keepBackup && std::rename(path_.c_str(), backupPath().c_str()) != 0 && errno != ENOENT) {
        *error = ErrnoText("cannot keep backup", backupPath());
        std::remove(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path_.c_str()) != 0) {
        // The main copy may be gone (moved to the backup); loading falls back to it.
        *error = ErrnoText("cannot replace", path_);
        std::remove(temp.c_str());
        return false;
    }
    // The data is in place; a failed folder sync only weakens durability.
    std::string syncError;
    if (!SyncFolder(FolderOf(path_), &syncError)) Log::Warn("prefs: " + syncError);
    return true;
}

// Only an unset optional is Missing; a held string of no bytes is still Ok.
StorageRead MemoryPrefsStorage::Read(PrefsCopy copy) {
    StorageRead r;
    const auto& held = copy == PrefsCopy::Main ? main : backup;
    if (held) {
        r.status = StorageRead::Status::Ok;
        r.bytes = *held;
    }
    return r;
}

bool MemoryPrefsStorage::Write(const std::string& bytes, bool keepBackup, std::string*) {
    // With no main copy the old backup stays, as with files.
    if (keepBackup && main) backup = std::move(main);
    main = bytes;
    return true;
}

std::string MemoryPrefsStorage::SetAsideMain(std::string* error) {
    if (!main) {
        *error = "no main copy";
        return "";
    }
    setAside.push_back(std::move(*main));
    // A moved-from string still counts as present in the optional, so it has to be reset for Read
    // to report Missing.
    main.reset();
    return "memory.damaged-" + std::to_string(setAside.size());
}

// The file is opened and closed on each call, and append mode puts the line at the current end.
bool FileJournal::Append(const std::string& line, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) {
        *error = ErrnoText("cannot open", path_);
        return false;
    }
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF;
    // fflush stands first so that it runs even after a failed write.
    ok = std::fflush(f) == 0 && ok;
    if (!ok) *error = ErrnoText("cannot append to", path_);
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        *error = ErrnoText("cannot close", path_);
    }
    return ok;
}

std::string DefaultPrefsPath() {
    std::string why = "no platform installed";
    std::string dir;
    if (PlatformServices* platform = Platform::Installed()) {
        if (Platform::Identity().empty())
            why = "the game gave no name for it";
        else
            dir = platform->UserFolder(Platform::Identity(), &why);
    }
    if (dir.empty()) {
        Log::Warn("prefs: no per-user folder (" + why + "); using prefs.json here");
        return "prefs.json";
    }
    // The folder is joined as it comes, so it has to end with a slash.
    return dir + "prefs.json";
}

std::string PathBeside(const std::string& file, const std::string& name) {
    auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return name;
    // Keeping the slash makes "/prefs.json" with "x" give "/x".
    return file.substr(0, slash + 1) + name;
}
