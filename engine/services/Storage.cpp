#include "services/Storage.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "services/Log.h"

namespace {

// A preferences file past this is not ours; refuse it rather than load it whole.
constexpr long kMaxPrefsBytes = 16L * 1024 * 1024;

std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& file) {
    auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return file.substr(0, slash);
}

// Makes the renames in a folder durable.
bool SyncFolder(const std::string& folder, std::string* error) {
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
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return result;  // Missing
        result.status = StorageRead::Status::Failed;
        result.error = ErrnoText("cannot open", file);
        return result;
    }
    char buffer[8192];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        result.bytes.append(buffer, n);
        if (static_cast<long>(result.bytes.size()) > kMaxPrefsBytes) {
            std::fclose(f);
            result.bytes.clear();
            result.status = StorageRead::Status::Failed;
            result.error = file + ": larger than " + std::to_string(kMaxPrefsBytes) + " bytes";
            return result;
        }
    }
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

bool FilePrefsStorage::Write(const std::string& bytes, bool keepBackup, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    const std::string temp = tempPath();

    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        *error = ErrnoText("cannot create", temp);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = ok && std::fflush(f) == 0;
    ok = ok && ::fsync(::fileno(f)) == 0;
    if (!ok) *error = ErrnoText("cannot write", temp);
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        *error = ErrnoText("cannot close", temp);
    }
    if (!ok) {
        std::remove(temp.c_str());
        return false;
    }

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

bool FileJournal::Append(const std::string& line, std::string* error) {
    std::string scratch;
    if (!error) error = &scratch;
    FILE* f = std::fopen(path_.c_str(), "ab");
    if (!f) {
        *error = ErrnoText("cannot open", path_);
        return false;
    }
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size() && std::fputc('\n', f) != EOF;
    ok = std::fflush(f) == 0 && ok;
    if (!ok) *error = ErrnoText("cannot append to", path_);
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        *error = ErrnoText("cannot close", path_);
    }
    return ok;
}

std::string DefaultPrefsPath() {
    char* dir = SDL_GetPrefPath("Roundup", "Roundup");
    if (!dir) {
        Log::Warn(std::string("prefs: no per-user folder (") + SDL_GetError() + "); using prefs.json here");
        return "prefs.json";
    }
    std::string path = std::string(dir) + "prefs.json";
    SDL_free(dir);
    return path;
}

std::string PathBeside(const std::string& file, const std::string& name) {
    auto slash = file.find_last_of('/');
    if (slash == std::string::npos) return name;
    return file.substr(0, slash + 1) + name;
}
