#pragma once
// The game's entry for the app host: scenes, templates, state dumps, validation.
#include <memory>
#include <string>

#include "engine/app/AppHost.h"

class RoundupGame : public GameHooks {
public:
    virtual void AddContentDir(const std::string& dir) = 0;
};

// The game's name for its per-user folder. Players' saves live under it: changing it
// loses them.
inline AppIdentity GameIdentity() { return {"Roundup", "Roundup"}; }

// builtInContent: the shipped content folder (searched after any --content folder).
std::unique_ptr<RoundupGame> CreateGameHooks(const std::string& builtInContent);
