/*
 * Plays each haptic kind as one or more timed rumble pulses on the first game controller that
 * opens, or passes it to the log back-end when there is none. Play sends undelayed pulses at once
 * and queues the rest against the time last given to Update, which sends them once due. Later
 * pulses therefore depend on regular Update calls with an advancing clock in seconds.
 */
#include "engine/platform_sdl/ControllerHaptics.h"

#include <SDL.h>

#include <algorithm>

ControllerHapticBackend::ControllerHapticBackend() { Refresh(); }

ControllerHapticBackend::~ControllerHapticBackend() {
    if (controller_) SDL_GameControllerClose(controller_);
}

// A controller that is still attached is kept, so plugging in a second one changes nothing.
void ControllerHapticBackend::Refresh() {
    if (controller_ && SDL_GameControllerGetAttached(controller_)) return;
    if (controller_) {
        SDL_GameControllerClose(controller_);
        controller_ = nullptr;
    }
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (!SDL_IsGameController(i)) continue;
        controller_ = SDL_GameControllerOpen(i);
        if (controller_) break;
    }
}

std::vector<ControllerHapticBackend::Pulse> ControllerHapticBackend::PatternFor(HapticKind kind) {
    switch (kind) {
        case HapticKind::Light: return {{0.15f, 0.30f, 40, 0.0}};
        case HapticKind::Medium: return {{0.40f, 0.55f, 60, 0.0}};
        case HapticKind::Heavy: return {{0.80f, 0.90f, 90, 0.0}};
        case HapticKind::Success: return {{0.25f, 0.50f, 50, 0.0}, {0.45f, 0.80f, 80, 0.12}};
        case HapticKind::Failure: return {{0.80f, 0.30f, 90, 0.0}, {0.80f, 0.30f, 90, 0.16}, {0.9f, 0.4f, 140, 0.32}};
    }
    return {};
}

void ControllerHapticBackend::Rumble(const Pulse& p) {
    if (!controller_) return;
    // Clamping first keeps the result within 16 bits: 0.15 gives 9830, and 1.0 or more gives
    // 65535.
    auto strength = [](float v) { return static_cast<Uint16>(std::clamp(v, 0.0f, 1.0f) * 65535.0f); };
    SDL_GameControllerRumble(controller_, strength(p.low), strength(p.high), static_cast<Uint32>(p.ms));
}

void ControllerHapticBackend::Play(HapticKind kind) {
    if (!controller_) {
        log_.Play(kind);
        return;
    }
    for (const Pulse& p : PatternFor(kind)) {
        // With now_ at 10.0, Success rumbles at once and queues its second pulse for 10.12.
        if (p.delay <= 0)
            Rumble(p);
        else
            pending_.push_back({p, now_ + p.delay});
    }
}

void ControllerHapticBackend::Update(double now) {
    now_ = now;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->at <= now) {
            Rumble(it->pulse);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}
