#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "game/core/Callback.h"

class GameObject;
class UiImage;

// The boss banner: two bars sweep in, stay, and sweep out. It runs on the game's time,
// so a pause holds it; it hides meanwhile and shows again where it stopped.
class BossTitle : public Component {
public:
    Ref<GameObject> holder;  // active only while the banner plays
    Ref<UiImage> top;
    Ref<UiImage> bottom;
    float animateDuration = 0.3f;  // each sweep
    float animateDelay = 1.5f;     // start of the sweep in -> start of the sweep out

    void PlayBossTitle(Callback callback);
    Routine Animate(Callback callback);
    void Update() override;

private:
    bool playing_ = false;
};
