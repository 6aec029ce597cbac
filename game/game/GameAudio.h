#pragma once
// The game's sounds: listens to the game's events, the coin balance, the end screens,
// the scene's buttons and the drawing, and starts the matching sound. One per gameplay
// scene; the music loop outlives scene reloads.
#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class DrawRope;
class Npc;
class Button;

class GameAudio : public Component {
public:
    Ref<DrawRope> drawRope;
    float drawStep = 0.75f;  // world units of line between two drawing ticks

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void OnRopeDrawn();
    void OnTighten();
    void OnNpcDead(Npc* npc);
    void OnButton();

    bool wasDrawing_ = false;
    float nextTickAt_ = 0;
    double lastCaptureAt_ = -10;
    int captureStreak_ = 0;
    double lastCoinAt_ = -10;
    int coinStreak_ = 0;
    int balanceObserver_ = 0, screenObserver_ = 0;
    std::vector<Ref<Button>> buttons_;
};
