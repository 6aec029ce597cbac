/*
 * Keeps preferences in two maps in memory and moves them to and from storage as one JSON document.
 * Loading tries the main copy, then the backup, then starts empty, and settles what the first save
 * may overwrite. Setters only mark the store dirty; a save serializes everything, numbers the
 * snapshot and writes it on the calling thread or through the writer thread. The maps and the
 * dirty flag stay with the game thread, while the storage is the writer's until it is idle, so a
 * direct save waits first. The static facade forwards to the installed store or a memory-only one.
 */
#include "engine/services/Prefs.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "engine/core/TextGuard.h"
#include "engine/services/Application.h"
#include "engine/services/Log.h"

using nlohmann::json;

struct PrefStore::Impl {
    // A key lives in at most one of the two maps: each setter erases it from the other, and Parse
    // drops a string whose key is already an int.
    std::map<std::string, int> ints;
    std::map<std::string, std::string> strings;
};

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kHaveThreads = false;  // the browser build without threads saves at once
#else
constexpr bool kHaveThreads = true;
#endif

// One thread that writes snapshots in order, newest wins. The storage (and mainGood_)
// belong to it while it writes; the game thread touches them only once it is idle.
struct PrefStore::Writer {
    PrefStore* store;
    // Guards the fields below that both threads use, except durable, which is atomic so that it
    // can be read without waiting.
    std::mutex m;
    std::condition_variable wake, idle;
    std::thread thread;
    std::optional<std::string> next;  // the snapshot waiting for the thread
    uint64_t nextNumber = 0;
    uint64_t posted = 0;              // the newest snapshot handed over
    bool busy = false, stop = false;
    std::atomic<uint64_t> durable{0};
    uint64_t failedNumber = 0;        // the last write that failed, 0 after it is reported
    std::string failure;
    std::vector<Log::Held> lines;     // logged by the thread, written out by the game thread

    explicit Writer(PrefStore* s) : store(s) {}

    void Run() {
        std::vector<Log::Held> held;
        // From here the thread's log lines land in held, which needs no lock because only this
        // thread touches it.
        Log::HoldOnThisThread(&held);
        std::unique_lock lock(m);
        for (;;) {
            wake.wait(lock, [this] { return stop || next.has_value(); });
            // A stop request with a snapshot still waiting does not end the loop; that snapshot is
            // written first.
            if (!next) break;  // stopping, nothing left
            std::string bytes = std::move(*next);
            next.reset();
            const uint64_t number = nextNumber;
            // Set under the same lock that emptied next, so a waiter cannot find both clear while
            // a write is about to start.
            busy = true;
            // The disk write runs unlocked, so the game thread can post a newer snapshot
            // meanwhile.
            lock.unlock();
            std::string error;
            const bool ok = store->WriteNow(bytes, number, &error);
            lock.lock();
            busy = false;
            if (!ok) {
                failedNumber = number;
                failure = error;
            }
            lines.insert(lines.end(), std::make_move_iterator(held.begin()), std::make_move_iterator(held.end()));
            held.clear();
            // If another snapshot arrived during the write, the writer is not idle yet and waiters
            // sleep on.
            if (!next) idle.notify_all();
        }
        Log::HoldOnThisThread(nullptr);
    }
};

namespace {

constexpr int kFormatVersion = 1;
PrefStore* gStore = nullptr;  // the facade's current store

// Text of a value for a log line, cut short so a huge value cannot flood the log.
// Values nest at most kMaxJsonDepth deep (checked before parsing), so the recursive
// dump is safe.
std::string Shown(const json& v) {
    // The replace handler matters: by default dump throws on bytes that are not UTF-8. A dump of
    // 41 characters becomes 37 plus three dots, so the result never exceeds 40.
    std::string s = v.dump(-1, ' ', false, json::error_handler_t::replace);
    return s.size() > 40 ? s.substr(0, 37) + "..." : s;
}

// A key from the file, in double quotes, safe for one log line.
std::string Key(const std::string& key) { return "\"" + Escaped(key) + "\""; }

}  // namespace

PrefStore::PrefStore(std::unique_ptr<PrefsStorage> storage)
    : storage_(std::move(storage)), impl_(std::make_unique<Impl>()) {
    Load();
}

std::unique_ptr<PrefStore> PrefStore::OpenFile(const std::string& path) {
    return std::make_unique<PrefStore>(std::make_unique<FilePrefsStorage>(path.empty() ? DefaultPrefsPath() : path));
}

PrefStore::~PrefStore() {
    // Save waits for the writer and then writes what is still pending. Only after that is the
    // thread stopped and joined, since it uses this store and its storage.
    Save();
    if (writer_) {
        {
            std::lock_guard lock(writer_->m);
            writer_->stop = true;
        }
        writer_->wake.notify_all();
        writer_->thread.join();
        CollectWrites();
    }
    // Another store may have been installed since; that one must stay.
    if (gStore == this) gStore = nullptr;
}

// Leaves one of three states: values from the main copy with nothing pending, values from the
// backup with a repair pending, or empty maps. An unreadable main copy with no usable backup is
// moved aside before any save can happen.
void PrefStore::Load() {
    if (!storage_) return;
    const std::string mainName = storage_->Describe(PrefsCopy::Main);
    const std::string backupName = storage_->Describe(PrefsCopy::Backup);

    std::string why;
    StorageRead main = storage_->Read(PrefsCopy::Main);
    if (main.status == StorageRead::Status::Ok) {
        if (Parse(main.bytes, mainName, &why)) {
            source_ = PrefsSource::Main;
            mainGood_ = true;
            return;
        }
        Log::Warn("prefs: " + mainName + " is unreadable (" + why + "); trying the backup");
    } else if (main.status == StorageRead::Status::Failed) {
        Log::Warn("prefs: " + main.error + "; trying the backup");
    }

    StorageRead backup = storage_->Read(PrefsCopy::Backup);
    if (backup.status == StorageRead::Status::Missing) {
        // Both copies missing is an ordinary first run, so nothing is logged and nothing needs
        // moving.
        if (main.status != StorageRead::Status::Missing) {
            Log::Warn("prefs: no backup at " + backupName + "; starting from defaults");
            SetAsideDamagedMain();
        }
        return;
    }
    if (backup.status == StorageRead::Status::Failed) {
        Log::Warn("prefs: " + backup.error + "; starting from defaults");
        if (main.status != StorageRead::Status::Missing) SetAsideDamagedMain();
        return;
    }
    if (!Parse(backup.bytes, backupName, &why)) {
        Log::Warn("prefs: backup " + backupName + " is unreadable too (" + why + "); starting from defaults");
        if (main.status != StorageRead::Status::Missing) SetAsideDamagedMain();
        return;
    }
    if (main.status == StorageRead::Status::Missing)
        Log::Warn("prefs: " + mainName + " is missing (an interrupted save); restored from the backup");
    else
        Log::Warn("prefs: restored from the backup " + backupName);
    source_ = PrefsSource::Backup;
    // Repair the main copy at the next Save, without pushing out the good backup.
    dirty_ = true;
    mainGood_ = false;
}

// The main copy could not be read and nothing repairs it: move it out of the way
// before anything is written, so the first save cannot wipe what may still be in it.
void PrefStore::SetAsideDamagedMain() {
    const std::string mainName = storage_->Describe(PrefsCopy::Main);
    std::string error;
    const std::string where = storage_->SetAsideMain(&error);
    if (!where.empty()) {
        Log::Warn("prefs: the damaged " + mainName + " is kept as " + where);
        return;
    }
    // A non-empty text here is what makes Save and SaveInBackground refuse to write. Nothing
    // clears it, so the refusal lasts as long as the store.
    saveBlocked_ = "the damaged " + mainName + " could not be moved aside (" + error + ")";
    Log::Error("prefs: " + saveBlocked_ + "; nothing is saved this session, so it is not overwritten");
}

// Rejects the whole document only for faults in its structure; a bad single entry is logged and
// skipped. On false, *why is set and the store's values are untouched, so Load can try the other
// copy.
bool PrefStore::Parse(const std::string& bytes, const std::string& where, std::string* why) {
    if (bytes.empty()) {
        *why = "empty file";
        return false;
    }
    if (auto deep = JsonDepthExceeded(bytes)) {
        *why = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels at byte " + std::to_string(*deep + 1) +
               " of " + std::to_string(bytes.size());
        return false;
    }
    json doc;
    try {
        doc = json::parse(bytes);
    } catch (const json::parse_error& e) {
        // The library counts from 1 and puts an early end one past the last byte.
        const size_t at = std::min<size_t>(e.byte, bytes.size());
        size_t line = 0, column = 0;
        // Turns the position into a zero-based offset. For a 10-byte file that ends early the
        // library reports 11, at becomes 10 and the offset passed is 9; the test on zero keeps the
        // subtraction from wrapping.
        TextLineColumn(bytes, at > 0 ? at - 1 : 0, line, column);
        *why = std::string(e.byte > bytes.size() ? "JSON ends early" : "not valid JSON") + " at byte " +
               std::to_string(at) + " of " + std::to_string(bytes.size()) + " (line " + std::to_string(line) +
               ", column " + std::to_string(column) + "); truncated or damaged";
        return false;
    } catch (const json::exception& e) {
        *why = e.what();
        return false;
    }
    if (!doc.is_object()) {
        *why = "not a JSON object";
        return false;
    }
    // A missing section is accepted and counts as empty; only one of the wrong type condemns the
    // document.
    for (const char* section : {"ints", "strings"}) {
        auto it = doc.find(section);
        if (it != doc.end() && !it->is_object()) {
            *why = std::string("\"") + section + "\" is not an object";
            return false;
        }
    }

    // No rejection follows from here on. Unknown fields are not copied into it, so the next save
    // drops them from the file.
    Impl loaded;
    for (auto& [name, value] : doc.items()) {
        if (name != "ints" && name != "strings" && name != "version")
            Log::Warn("prefs: " + where + ": ignoring unknown field " + Key(name));
    }
    // The type test comes first because get would throw on a version that is not a number.
    if (auto v = doc.find("version"); v != doc.end() && (!v->is_number_integer() || v->get<int64_t>() > kFormatVersion))
        Log::Warn("prefs: " + where + ": format version " + Shown(*v) + " is newer than " +
                  std::to_string(kFormatVersion) + "; reading what is understood");

    if (auto ints = doc.find("ints"); ints != doc.end()) {
        for (auto& [key, value] : ints->items()) {
            bool inRange = false;
            // Unsigned values need their own test, since is_number_integer is true for them too.
            // Read as signed, 18446744073709551615 would turn into -1 and pass the range check.
            // With it, 2147483647 is kept and 2147483648 refused.
            if (value.is_number_unsigned()) {
                inRange = value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
            } else if (value.is_number_integer()) {
                auto n = value.get<int64_t>();
                // Negative numbers arrive here; -2147483648 is the lowest one kept. A number
                // written as 5.0 is a float and falls to the branch below.
                inRange = n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max();
            } else {
                Log::Warn("prefs: " + where + ": int " + Key(key) + " = " + Shown(value) +
                          " is not a whole number; using the default");
                continue;
            }
            if (!inRange) {
                Log::Warn("prefs: " + where + ": int " + Key(key) + " = " + Shown(value) +
                          " is outside the 32-bit range; using the default");
                continue;
            }
            loaded.ints[key] = static_cast<int>(value.get<int64_t>());
        }
    }
    if (auto strings = doc.find("strings"); strings != doc.end()) {
        for (auto& [key, value] : strings->items()) {
            if (!value.is_string()) {
                Log::Warn("prefs: " + where + ": string " + Key(key) + " = " + Shown(value) +
                          " is not a string; using the default");
                continue;
            }
            // Works because the ints were read first; storing both would break the one-map-per-key
            // rule.
            if (loaded.ints.count(key)) {
                Log::Warn("prefs: " + where + ": " + Key(key) + " is stored as an int and a string; keeping the int");
                continue;
            }
            loaded.strings[key] = value.get<std::string>();
        }
    }
    *impl_ = std::move(loaded);
    return true;
}

int PrefStore::GetInt(const std::string& key, int defaultValue) const {
    auto it = impl_->ints.find(key);
    return it == impl_->ints.end() ? defaultValue : it->second;
}

void PrefStore::SetInt(const std::string& key, int value) {
    auto it = impl_->ints.find(key);
    // Setting the value a key already has leaves the store clean, so it causes no disk write.
    if (it != impl_->ints.end() && it->second == value) return;
    impl_->strings.erase(key);
    impl_->ints[key] = value;
    dirty_ = true;
}

std::string PrefStore::GetString(const std::string& key, const std::string& defaultValue) const {
    auto it = impl_->strings.find(key);
    return it == impl_->strings.end() ? defaultValue : it->second;
}

void PrefStore::SetString(const std::string& key, const std::string& value) {
    auto it = impl_->strings.find(key);
    if (it != impl_->strings.end() && it->second == value) return;
    impl_->ints.erase(key);
    impl_->strings[key] = value;
    dirty_ = true;
}

bool PrefStore::HasKey(const std::string& key) const {
    return impl_->ints.count(key) || impl_->strings.count(key);
}

void PrefStore::DeleteKey(const std::string& key) {
    // The sum makes both erases run, where || would stop after the first success.
    if (impl_->ints.erase(key) + impl_->strings.erase(key) > 0) dirty_ = true;
}

void PrefStore::DeleteAll() {
    if (impl_->ints.empty() && impl_->strings.empty()) return;
    impl_->ints.clear();
    impl_->strings.clear();
    dirty_ = true;
}

// Writes all values, not just changed ones, so each snapshot can replace any older one. It reads
// the maps without a lock and so belongs on the game thread.
std::string PrefStore::Serialize() const {
    json doc = {{"version", kFormatVersion}, {"ints", json::object()}, {"strings", json::object()}};
    for (auto& [k, v] : impl_->ints) doc["ints"][k] = v;
    for (auto& [k, v] : impl_->strings) doc["strings"][k] = v;
    // Bytes that are not UTF-8 (in keys or values) are stored as U+FFFD rather than
    // making the whole save fail.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// On whichever thread owns the storage at the time.
bool PrefStore::WriteNow(const std::string& bytes, uint64_t snapshot, std::string* error) {
    // mainGood_ tells the storage whether the present main copy deserves to become the backup.
    // After a restore from the backup it is false, so a damaged main cannot push out the good
    // copy.
    if (!storage_->Write(bytes, mainGood_, error)) return false;
    mainGood_ = true;
    // The writer thread may read writer_ here because a snapshot can be posted only after that
    // pointer was set.
    if (writer_) writer_->durable.store(snapshot);
    return true;
}

bool PrefStore::Save() {
    // Must come before the dirty test: it gives the storage back to this thread, and a failed
    // background write marks the values pending again, so this call retries them.
    const bool earlier = WaitForWrites();
    if (!dirty_) return earlier;
    if (!storage_) {
        // With no storage there is nothing to write, and memory-only values count as saved.
        dirty_ = false;
        return true;
    }
    if (!saveBlocked_.empty()) return false;  // logged once, when it was found
    std::string error;
    // The number is used up even if the write fails, so numbers rise but may have gaps.
    const uint64_t number = ++snapshots_;
    if (!WriteNow(Serialize(), number, &error)) {
        Log::Error("prefs: cannot save (" + error + "); the values are kept and saved next time");
        return false;
    }
    // Once a writer exists, WriteNow has already recorded the number in its durable field.
    if (!writer_) durableSync_ = number;
    dirty_ = false;
    return true;
}

void PrefStore::SetBackgroundWrites(bool on) {
    if (!on) {
        // Turning it off drains the writer but keeps its thread, which a later call with true uses
        // again.
        WaitForWrites();
        backgroundOff_ = true;
        return;
    }
    backgroundOff_ = !kHaveThreads;
    if (!kHaveThreads || writer_) return;
    auto writer = std::make_unique<Writer>(this);
    // Carries the count over: after a direct save numbered 3, durableSnapshot still answers 3
    // rather than 0.
    writer->durable.store(durableSync_);
    try {
        // The raw pointer stays valid when writer is moved into writer_, because only ownership
        // moves, not the object.
        writer->thread = std::thread([w = writer.get()] { w->Run(); });
    } catch (const std::system_error& e) {
        Log::Warn(std::string("prefs: no writer thread (") + e.what() + "); saving in the frame");
        backgroundOff_ = true;
        return;
    }
    writer_ = std::move(writer);
}

bool PrefStore::backgroundWrites() const { return writer_ && !backgroundOff_; }

uint64_t PrefStore::durableSnapshot() const { return writer_ ? writer_->durable.load() : durableSync_; }

// The game thread reports what the writer finished: its log lines, and a failure whose
// values nothing newer carries (they are pending again).
void PrefStore::CollectWrites() {
    if (!writer_) return;
    std::vector<Log::Held> lines;
    std::string failure;
    bool lastFailed = false;
    {
        std::lock_guard lock(writer_->m);
        lines.swap(writer_->lines);
        if (writer_->failedNumber) {
            failure = writer_->failure;
            // Suppose snapshot 4 failed. If 5 has been posted since, it carries the newer values
            // and nothing is marked; if 4 is still the newest, its values must become pending
            // again.
            lastFailed = writer_->failedNumber == writer_->posted;
            writer_->failedNumber = 0;
        }
    }
    // Logged after the lock is released, so a slow sink does not hold up the writer.
    for (auto& l : lines) Log::Write(l.level, l.text);
    if (!failure.empty()) {
        Log::Error("prefs: cannot save (" + failure + "); the values are kept and saved next time");
        if (lastFailed) dirty_ = true;
    }
}

bool PrefStore::WaitForWrites() {
    if (!writer_) return true;
    bool lastFailed = false;
    {
        std::unique_lock lock(writer_->m);
        // Both conditions are needed: next is already empty while the snapshot taken from it is
        // still being written.
        writer_->idle.wait(lock, [this] { return !writer_->next && !writer_->busy; });
        // Read before CollectWrites, which resets failedNumber to 0.
        lastFailed = writer_->failedNumber && writer_->failedNumber == writer_->posted;
    }
    CollectWrites();
    return !lastFailed;
}

uint64_t PrefStore::SaveInBackground() {
    if (!backgroundWrites()) {
        // Noted before Save clears the dirty flag; otherwise a successful save could not be told
        // from one with nothing to do.
        const bool pending = dirty_ && storage_;
        return Save() && pending ? snapshots_ : 0;
    }
    // Runs before the dirty test because a reported failure can set the flag again.
    CollectWrites();
    if (!dirty_) return 0;
    if (!storage_) {
        dirty_ = false;
        return 0;
    }
    if (!saveBlocked_.empty()) return 0;
    std::string bytes = Serialize();
    const uint64_t number = ++snapshots_;
    {
        std::lock_guard lock(writer_->m);
        // Overwrites a snapshot the writer has not taken yet. If 5 is replaced by 6, durable goes
        // from 4 straight to 6.
        writer_->next = std::move(bytes);
        writer_->nextNumber = number;
        writer_->posted = number;
    }
    writer_->wake.notify_one();
    // Cleared at the handover, not when the bytes are on disk; CollectWrites sets it again if this
    // write fails.
    dirty_ = false;
    return number;
}

std::vector<std::string> PrefStore::Keys() const {
    // The map serves as a sorted set; its int values are unused.
    std::map<std::string, int> all;
    for (auto& [k, v] : impl_->ints) all[k];
    for (auto& [k, v] : impl_->strings) all[k];
    std::vector<std::string> keys;
    for (auto& [k, v] : all) keys.push_back(k);
    return keys;
}

json PrefStore::AllValues() const {
    json all = json::object();
    for (auto& [k, v] : impl_->ints) all[k] = v;
    for (auto& [k, v] : impl_->strings) all[k] = v;
    return all;
}

// ---- facade ----

namespace {

PrefStore& Current() {
    if (gStore) return *gStore;
    // Lives until the program ends. Values set here are not carried into a store installed later.
    static PrefStore memory(nullptr);
    static bool warned = false;
    if (!warned) {
        // Set before logging, so a sink that reads preferences does not trigger the warning again.
        warned = true;
        Log::Warn("prefs: no store installed; values are kept in memory only");
    }
    return memory;
}

}  // namespace

void Prefs::SetStore(PrefStore* store) {
    // Registered once, on the first call. Flush looks up the store when the event arrives, so the
    // one hook serves whichever store is installed then.
    static const int hook = Application::AddLifecycleHook([](AppLifecycle) { Prefs::Flush(); });
    (void)hook;
    gStore = store;
}

PrefStore* Prefs::store() { return gStore; }
int Prefs::GetInt(const std::string& key, int defaultValue) { return Current().GetInt(key, defaultValue); }
void Prefs::SetInt(const std::string& key, int value) { Current().SetInt(key, value); }
std::string Prefs::GetString(const std::string& key, const std::string& defaultValue) {
    return Current().GetString(key, defaultValue);
}
void Prefs::SetString(const std::string& key, const std::string& value) { Current().SetString(key, value); }
bool Prefs::HasKey(const std::string& key) { return Current().HasKey(key); }
void Prefs::DeleteKey(const std::string& key) { Current().DeleteKey(key); }
void Prefs::DeleteAll() { Current().DeleteAll(); }
bool Prefs::Save() { return Current().Save(); }
// Goes around Current, so a lifecycle event with no store installed succeeds without the
// memory-only warning.
bool Prefs::Flush() { return gStore ? gStore->Flush() : true; }
uint64_t Prefs::SaveInBackground() { return Current().SaveInBackground(); }
json Prefs::AllValues() { return Current().AllValues(); }
