#pragma once
// What an input script drives: the running world through the same input queue as real
// fingers, the main camera's floor mapping, the real button hit test and SDL key names.
// The headless runner plays scripts through it, and so do tests that play a script in
// their own world, so both exercise the game's own screen-to-floor mapping.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/headless/InputScript.h"

class EventStream;
class GameHooks;

class AppScriptTarget : public ScriptTarget {
public:
    // Without hooks or an event stream a `dump` step writes nothing.
    explicit AppScriptTarget(GameHooks* hooks = nullptr, EventStream* events = nullptr)
        : hooks_(hooks), events_(events) {}
    std::optional<glm::vec2> WorldToScreen(float x, float z) override;
    std::optional<glm::vec2> FindObjectPosition(const std::string& name) override;
    glm::vec2 ScreenCenter() override;
    bool ClickButton(const std::string& name) override;
    bool PressKey(const std::string& name) override;
    void Dump() override;
    void TouchDown(int id, glm::vec2 s) override;
    void TouchMove(int id, glm::vec2 s) override;
    void TouchUp(int id, glm::vec2 s) override;
    bool DrawAllowed() override;
    uint64_t EventCount(const std::string& type) override;
    void Quit() override;

private:
    GameHooks* hooks_;
    EventStream* events_;
};
