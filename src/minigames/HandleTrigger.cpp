/*
 * A zone that counts objects on the layers of its mask. On start it registers with the
 * GameController under that mask and raises the number of colours to sort; when a matching object
 * first enters, it gives feedback, remembers the object and notifies the controller.
 */
#include "minigames/HandleTrigger.h"

#include <algorithm>
#include <string>

#include "core/GameObject.h"
#include "minigames/GameController.h"
#include "physics/Physics.h"
#include "scene/Renderers.h"
#include "services/Haptics.h"
#include "services/Log.h"
#include "tween/Tween.h"

namespace Korvane::Pelmora {

void HandleTrigger::Start() {
    DetectedTargets.clear();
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
    // The mask has one bit per layer: layer 8 tests bit 256. The range check comes first because
    // shifting a 32-bit value by 32 or more is undefined.
    if (!go || go->layer < 0 || go->layer > 31 || !((1u << go->layer) & static_cast<unsigned>(LayerToDetect))) return;
    // Entries stay listed after the object leaves, so coming back does not count twice.
    bool known = std::any_of(DetectedTargets.begin(), DetectedTargets.end(),
                             [go](const Ref<GameObject>& r) { return r.get() == go; });
    if (known) return;

    Haptics::Heavy();
    if (go->transform()->childCount() > 0) {
        Transform* visual = go->transform()->GetChild(0);
        DOPunchScale(visual, Vector3(0.5f), 0.25f, 10, 1.0f);
        if (auto* mr = visual->gameObject()->GetComponent<MeshRenderer>()) {
            // Two yoyo loops of 0.125 s go to white and back, ending with the 0.25 s punch.
            DOColor(mr, [mr] { return mr->material.color(); }, [mr](Color c) { mr->material.SetMainColor(c); },
                    Color::White(), 0.125f)
                .SetLoops(2, LoopType::Yoyo);
        }
    }
    DetectedTargets.emplace_back(go);
    if (GameController* gc = GameController::Instance.get()) gc->TargetDetected();
}

}  // namespace Korvane::Pelmora
