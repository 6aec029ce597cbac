/*
 * Sets a pick-up's power and effect colour from its kind, and plays its burst on collection. Start
 * and SetCollectableType both end in Recolour, so the effects match isPositive whichever runs
 * last.
 */
#include "game/minigames/Collectable.h"

#include "engine/core/GameObject.h"
#include "engine/scene/Renderers.h"

namespace Korvane::Pelmora {

// Covers an item whose isPositive was set directly; powerModifier then keeps its own value, since
// only SetCollectableType changes it.
void Collectable::Start() { Recolour(); }

void Collectable::Recolour() {
    const Color& c = isPositive ? _positiveFXColor : _negativeFXColor;
    for (const Ref<ParticleSystem>& ps : _fxObject.particleEffects)
        if (ps) ps->SetStartColor(c);
}

void Collectable::SetCollectableType(bool positive) {
    isPositive = positive;
    powerModifier = positive ? 5.0f : -2.0f;
    Recolour();
}

void Collectable::ShowEffect() {
    if (!collectParticle) return;
    collectParticle->transform()->SetParent(nullptr, true);
    // A burst kept switched off until it is needed would play unseen.
    if (!collectParticle->activeSelf()) collectParticle->SetActive(true);
    for (ParticleSystem* ps : collectParticle->GetComponentsInChildren<ParticleSystem>(true)) ps->Play();
}

void Collectable::SetGlassMaterial(const Material& material) {
    if (glassMesh) glassMesh->material = material;
    if (innerGlassMesh) innerGlassMesh->material = material;
}

}  // namespace Korvane::Pelmora
