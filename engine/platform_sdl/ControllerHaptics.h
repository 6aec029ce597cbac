#pragma once
// Haptics through a connected game controller's rumble; the log back-end when none
// is connected (controllers may come and go while the game runs).
#include <vector>

#include "engine/services/Haptics.h"

struct _SDL_GameController;

class ControllerHapticBackend final : public HapticBackend {
public:
    ControllerHapticBackend();
    ~ControllerHapticBackend() override;
    void Play(HapticKind kind) override;
    const char* Name() const override { return "controller"; }
    // Call on controller added/removed events (and once at start).
    void Refresh();
    bool hasController() const { return controller_ != nullptr; }
    // Advances pattern pulses (success and failure are two or three pulses).
    void Update(double now);

    struct Pulse {
        float low, high;  // motor strengths 0..1
        int ms;
        double delay;     // seconds after the pattern starts
    };
    static std::vector<Pulse> PatternFor(HapticKind kind);

private:
    _SDL_GameController* controller_ = nullptr;
    LogHapticBackend log_;
    struct Pending {
        Pulse pulse;
        double at;
    };
    std::vector<Pending> pending_;
    double now_ = 0;
    void Rumble(const Pulse& p);
};
