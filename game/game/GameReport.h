#pragma once
// What the game tells the app about a run, for the event stream and for the exit
// status of headless runs. Game events and coin changes have their own observer lists
// (Game_Events::AddRaiseObserver, CurrencyManager::AddBalanceObserver).
#include <functional>
#include <string>

struct GameSceneReady {
    std::string name;          // "Gameplay"
    int buildIndex = 0;
    std::string templatePath;  // "Levels/Level 3"
};

struct EndScreenShown {
    std::string name;  // "win" or "lose"
    int level = 0;     // the level number on the screen (0: tutorial)
    double coins = 0;  // the coin amount on the screen
};

namespace GameReport {
// The gameplay scene has chosen and set up its level (also when the template failed).
int AddSceneReadyObserver(std::function<void(const GameSceneReady&)> fn);
void RemoveSceneReadyObserver(int id);
void NotifySceneReady(const GameSceneReady& info);

int AddScreenObserver(std::function<void(const EndScreenShown&)> fn);
void RemoveScreenObserver(int id);
void NotifyScreenShown(const EndScreenShown& info);

// Content that cannot be loaded: one line naming the file, the place and the fault.
// Headless runs exit 3 with it; windowed runs show it with a retry button.
int AddContentErrorObserver(std::function<void(const std::string&)> fn);
void RemoveContentErrorObserver(int id);
void NotifyContentError(const std::string& line);
// The fault of the latest load of the gameplay scene; empty when it loaded.
const std::string& ContentError();
void ClearContentError();
}  // namespace GameReport
