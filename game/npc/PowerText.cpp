/*
 * Shows power changes as floating text. The spawner creates a copy of the template, ties it to the
 * camera and starts ShowPower on it, which sets the text and colour and removes the object when
 * its time is up.
 */
#include "game/npc/PowerText.h"

#include <cmath>
#include <cstdio>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "game/core/GameContext.h"
#include "engine/scene/Camera.h"
#include "engine/services/Log.h"
#include "engine/tween/Tween.h"
#include "engine/ui/TextLabel.h"

void SpawnPowerText::Start() {
    if (instance && instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance = this;
    if (!powerTextPrefab) powerTextPrefab = Resources::Load("Effects/PowerText").value;
}

void SpawnPowerText::SpawnPowerTextVFX(Vector3 spawnPos, float power, float scaleMultiplier) {
    if (!powerTextPrefab) {
        Log::Warn("SpawnPowerText: no power text template");
        return;
    }
    GameObject* go = Instantiate(*powerTextPrefab, spawnPos, Quat::Identity());
    if (!go) return;
    GameContext* game = GameContext::Current();
    Camera* cam = game && game->GetMainCamera() ? game->GetMainCamera() : Camera::main();
    if (cam) go->transform()->SetParent(cam->transform(), true);
    // Zero local angles turn the text the way its parent faces, so this has to follow SetParent.
    go->transform()->SetLocalEulerAngles(Vector3(0));
    go->transform()->SetLocalScale(go->transform()->localScale() * scaleMultiplier);
    if (auto* text = go->GetComponent<Korvane::PowerText>()) text->ShowPower(power, 0.6f);
}

namespace Korvane {

std::string PowerText::FormatAmount(float amount) {
    if (amount == 0.0f) amount = 0.0f;  // no "-0"
    char buf[32];
    // Seven digits keep 1234567 whole, while 10000000 comes out as 1e+07.
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(amount));
    return buf;
}

void PowerText::ShowPower(float amount, float dur) {
    bool gain = amount > 0;
    if (TextLabel* label = _text.get()) {
        // Only the plus is added here, as a minus already comes from FormatAmount. Zero counts as
        // a loss: a red "0" that drifts down.
        label->SetText((gain ? "+" : "") + FormatAmount(amount));
        label->color = gain ? Color(0, 1, 0, 1) : Color(1, 0, 0, 1);
        // The callback holds a Ref, so it does nothing if the object is gone before the tween
        // ends.
        Ref<GameObject> self(gameObject());
        DOLocalMoveY(label->transform(), gain ? 1.0f : -1.0f, dur).OnComplete([self] {
            if (self) Destroy(self.get());
        });
    } else {
        Destroy(gameObject(), dur);
    }
}

}  // namespace Korvane
