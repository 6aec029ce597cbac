/*
 * Turns game activity into sounds by two routes. Events, observers and button clicks play a sound
 * when they fire, while rope drawing has no such signal here and is polled in Update. Awake and
 * Start make the subscriptions and OnDestroy undoes them. Coins and captures each keep a streak
 * that raises the pitch while they follow closely.
 */
#include "game/game/GameAudio.h"

#include <algorithm>
#include <vector>

#include "engine/audio/Audio.h"
#include "game/audio/GameSounds.h"
#include "game/audio/SoundBank.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/economy/CurrencyManager.h"
#include "game/game/GameManager.h"
#include "game/game/GameReport.h"
#include "game/core/Game_Events.h"
#include "game/core/LevelRecords.h"
#include "game/rope/DrawRope.h"
#include "engine/ui/Controls.h"

void GameAudio::Awake() {
    // Comes before the subscriptions, so the sounds are registered by the time a handler can ask
    // for one.
    SoundBank::EnsureRegistered();
    // Music sinks under every effect and comes back gently.
    Audio::mixer().SetDucking(0.4f, 0.04f, 0.5f);
    Game_Events::onRopeDrawnEvent.Subscribe(this, &GameAudio::OnRopeDrawn);
    Game_Events::OnNpcCapturedBeforeShrink.Subscribe(this, &GameAudio::OnTighten);
    Game_Events::onNpcDeadEvent.Subscribe(this, &GameAudio::OnNpcDead);
    Ref<GameAudio> self(this);
    balanceObserver_ = CurrencyManager::AddBalanceObserver([self](int64_t, int64_t delta, int64_t) {
        GameAudio* a = self.get();
        if (!a || delta == 0) return;
        if (delta < 0) {
            Audio::PlayEffect(SoundBank::kBuy, 0.9f);
            return;
        }
        // Coins arrive in bursts: one tick per 45 ms at most, climbing a little.
        const double now = Time::realtimeSinceStartup();
        if (now - a->lastCoinAt_ < 0.045) return;
        // Gaps under 0.3 s climb by 0.03 in pitch up to 1.36 at streak 12; a longer gap starts
        // again at 1.0. A skipped coin does not move lastCoinAt_, so gaps are measured between
        // ticks actually played.
        a->coinStreak_ = now - a->lastCoinAt_ < 0.3 ? std::min(a->coinStreak_ + 1, 12) : 0;
        a->lastCoinAt_ = now;
        Audio::PlayEffect(SoundBank::kCoin, 0.7f, 1.0f + 0.03f * static_cast<float>(a->coinStreak_));
    });
    screenObserver_ = GameReport::AddScreenObserver([](const EndScreenShown& s) {
        Audio::PlayEffect(s.name == "win" ? SoundBank::kWin : SoundBank::kLose);
    });
}

void GameAudio::Start() {
    if (!drawRope) {
        if (GameManager* gm = GameManager::Instance.get()) drawRope = gm->drawRope;
    }
    // Every button of the scene clicks; the panels are built before the first frame.
    for (Button* b : FindObjectsOfType<Button>(true)) {
        b->onClick.Subscribe(this, &GameAudio::OnButton);
        // Kept as references so that OnDestroy can pass over buttons that are already gone.
        buttons_.emplace_back(b);
    }
    GameSounds::RefreshMusic();
}

void GameAudio::OnDestroy() {
    Game_Events::onRopeDrawnEvent.Unsubscribe(this, &GameAudio::OnRopeDrawn);
    Game_Events::OnNpcCapturedBeforeShrink.Unsubscribe(this, &GameAudio::OnTighten);
    Game_Events::onNpcDeadEvent.Unsubscribe(this, &GameAudio::OnNpcDead);
    CurrencyManager::RemoveBalanceObserver(balanceObserver_);
    GameReport::RemoveScreenObserver(screenObserver_);
    for (auto& b : buttons_)
        if (Button* button = b.get()) button->onClick.Unsubscribe(this, &GameAudio::OnButton);
}

void GameAudio::Update() {
    DrawRope* d = drawRope.get();
    if (!d) return;
    const bool drawing = d->drawingInitiated && !d->generating();
    if (drawing && !wasDrawing_) {
        Audio::PlayEffect(SoundBank::kPress, 0.8f);
        // The press has its own sound, so the first tick waits for one full step.
        nextTickAt_ = drawStep;
    }
    if (drawing && d->drawnDistance >= nextTickAt_) {
        // The tick climbs with the length drawn: an octave over the whole rope.
        float length = 0;
        if (GameManager* gm = GameManager::Instance.get())
            if (gm->skillData && gm->skillData->upgradeData) length = gm->skillData->upgradeData->ropeLength;
        // At 10 of 20 units f is 0.5 and the pitch 1.5; at full length it is 2.0. An unknown
        // length keeps the pitch at 1.0.
        const float f = length > 0 ? std::clamp(d->drawnDistance / length, 0.0f, 1.0f) : 0.0f;
        // One tick plays however far the line jumped. With step 0.75 and 2.0 units drawn, the loop
        // below moves the mark from 0.75 to 2.25. drawStep must be above 0 for that loop to end.
        Audio::PlayEffect(SoundBank::kDraw, 0.6f, 1.0f + f);
        while (nextTickAt_ <= d->drawnDistance) nextTickAt_ += drawStep;
    }
    wasDrawing_ = drawing;
}

void GameAudio::OnRopeDrawn() { Audio::PlayEffect(SoundBank::kRope, 0.8f); }

void GameAudio::OnTighten() { Audio::PlayEffect(SoundBank::kTighten, 0.7f); }

void GameAudio::OnNpcDead(Npc*) {
    // Captures in one loop pop one after another, each a little higher.
    const double now = Time::time();
    // Captures less than a second of game time apart raise the pitch by 0.08 each, up to 1.64 at
    // streak 8.
    captureStreak_ = now - lastCaptureAt_ < 1.0 ? std::min(captureStreak_ + 1, 8) : 0;
    lastCaptureAt_ = now;
    Audio::PlayEffect(SoundBank::kCapture, 1.0f, 1.0f + 0.08f * static_cast<float>(captureStreak_));
}

void GameAudio::OnButton() { Audio::PlayEffect(SoundBank::kButton, 0.7f); }
