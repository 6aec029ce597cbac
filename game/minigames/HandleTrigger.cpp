/*
 * Registers a zone with the scene's GameController and reports each matching object to it once.
 * OnTriggerEnter filters by layer, then by the objects already counted, and only then plays the
 * feedback and adds to the score.
 */
#include "game/minigames/HandleTrigger.h"

#include <algorithm>
#include <string>

#include "engine/core/GameObject.h"
#include "game/minigames/GameController.h"
#include "engine/physics/Physics.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Haptics.h"
#include "engine/services/Log.h"
#include "engine/tween/Tween.h"

namespace Korvane::Pelmora {

void HandleTrigger::Start() {
    DetectedTargets.clear();
    // Instance is set in Awake, so it is already there when a zone starts.
    GameController* gc = GameController::Instance.get();
    if (!gc) {
        Log::Warn("HandleTrigger " + gameObject()->name + ": no GameController in the scene, the zone counts nothing");
        return;
    }
    gc->ColorToSortCount += 1;
    if (gc->Triggers.count(LayerToDetect) && gc->Triggers[LayerToDetect].get() != this)
        Log::Warn("HandleTrigger " + gameObject()->name + ": another zone already takes layer mask " +
                  std::to_string(LayerToDetect));
    gc->Triggers[LayerToDetect] = this;
}

void HandleTrigger::OnTriggerEnter(Collider& other) {
    GameObject* go = other.gameObject();
    // The range check comes before the shift, which is undefined for a negative or too large
    // count. Layer 8 gives bit 256, so a mask of 256 takes the object and 512 does not.
    if (!go || go->layer < 0 || go->layer > 31 || !((1u << go->layer) & static_cast<unsigned>(LayerToDetect))) return;
    // An object may enter again after leaving; a second count would push the score past the total.
    bool known = std::any_of(DetectedTargets.begin(), DetectedTargets.end(),
                             [go](const Ref<GameObject>& r) { return r.get() == go; });
    if (known) return;

    Haptics::Heavy();
    if (go->transform()->childCount() > 0) {
        Transform* visual = go->transform()->GetChild(0);
        DOPunchScale(visual, Vector3(0.5f), 0.25f, 10, 1.0f);
        if (auto* mr = visual->gameObject()->GetComponent<MeshRenderer>()) {
            // Two yoyo loops go to white and back, 2 x 0.125 s, which matches the 0.25 s punch.
            DOColor(mr, [mr] { return mr->material.color(); }, [mr](Color c) { mr->material.SetMainColor(c); },
                    Color::White(), 0.125f)
                .SetLoops(2, LoopType::Yoyo);
        }
    }
    DetectedTargets.emplace_back(go);
    if (GameController* gc = GameController::Instance.get()) gc->TargetDetected();
}

}  // namespace Korvane::Pelmora
