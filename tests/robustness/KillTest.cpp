// A child saves in a loop and is killed at a random moment, again and again. After
// every kill the preferences must load, and hold at least the last save the child
// confirmed. ROUNDUP_KILLS sets the number of kills (default 300), for each of the two
// ways of saving: in the caller, and through the background writer (where a save counts
// as confirmed once the writer says it is durable).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <random>
#include <thread>

#include "engine/services/Prefs.h"
#include "tests/services/ServiceTestSupport.h"

namespace {

int Kills() {
    const char* v = std::getenv("ROUNDUP_KILLS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 300;
}

// Saves Counter = previous + 1, + 2, ... for ever, writing each value to `confirmed`
// once its save has returned.
[[noreturn]] void SaveForever(const std::string& path, int confirmed, bool background) {
    auto store = PrefStore::OpenFile(path);
    store->SetBackgroundWrites(background);
    int counter = store->GetInt("Counter", 0);
    std::deque<std::pair<uint64_t, int>> unconfirmed;  // snapshot number, counter
    for (;;) {
        ++counter;
        store->SetInt("Counter", counter);
        // Some bulk, so a write takes long enough to be cut in the middle.
        store->SetString("Padding", std::string(static_cast<size_t>(counter % 4096), 'p'));
        if (!background) {
            if (store->Save() && ::write(confirmed, &counter, sizeof counter) != sizeof counter) _exit(3);
            continue;
        }
        if (const uint64_t n = store->SaveInBackground()) unconfirmed.emplace_back(n, counter);
        const uint64_t durable = store->durableSnapshot();
        int newest = 0;
        while (!unconfirmed.empty() && unconfirmed.front().first <= durable) {
            newest = unconfirmed.front().second;
            unconfirmed.pop_front();
        }
        if (newest && ::write(confirmed, &newest, sizeof newest) != sizeof newest) _exit(3);
    }
}

void KillRounds(bool background) {
    TempDir dir;
    LogCapture log;
    const std::string path = dir.File("prefs.json");
    const int kills = Kills();
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> delayUs(0, 3000);
    int lastConfirmed = 0, fromBackup = 0, saves = 0;

    for (int round = 0; round < kills; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            Log::SetStderrEnabled(false);
            SaveForever(path, fds[1], background);
        }
        ::close(fds[1]);
        // Once the child is saving, a random moment into its loop.
        pollfd ready{fds[0], POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 20000), 1) << "the child never confirmed a save";
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;
        for (int value = 0; ::read(fds[0], &value, sizeof value) == sizeof value;) {
            lastConfirmed = std::max(lastConfirmed, value);
            ++saves;
        }
        ::close(fds[0]);

        log.lines.clear();
        auto store = PrefStore::OpenFile(path);
        const int loaded = store->GetInt("Counter", 0);
        if (lastConfirmed > 0) {
            ASSERT_NE(store->loadedFrom(), PrefsSource::Defaults) << "round " << round << "\n" << log.All();
            ASSERT_EQ(log.Count({"unreadable"}), 0) << "a torn file, round " << round << "\n" << log.All();
        }
        ASSERT_GE(loaded, lastConfirmed) << "older than the last confirmed save, round " << round;
        fromBackup += store->loadedFrom() == PrefsSource::Backup;
        store.reset();  // writes nothing: it loaded clean (or restored, and repairs the main copy)
    }
    std::printf("[ KILLS ] %s: %d kills, %d confirmed saves, %d loads restored from the backup\n",
                background ? "background writer" : "in the caller", kills, saves, fromBackup);
    EXPECT_GE(saves, kills);
}

TEST(KillTest, EveryKillLeavesALoadableFileNoOlderThanTheLastConfirmedSave) { KillRounds(false); }
TEST(KillTest, TheBackgroundWriterKeepsTheSameGuarantees) { KillRounds(true); }

}  // namespace
