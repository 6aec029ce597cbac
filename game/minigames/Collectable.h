#pragma once
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "game/minigames/CollectableBase.h"

class GameObject;
class Material;
class MeshRenderer;
class ParticleSystem;

namespace Korvane::Pelmora {

struct ItemFX {
    std::vector<Ref<ParticleSystem>> particleEffects;  // looping effects, coloured by kind
};

// A glass pick-up with looping effects in the colour of its kind: +5 power when
// positive, -2 when negative.
class Collectable : public CollectableBase {
public:
    bool isPositive = true;
    ItemFX _fxObject;
    Color _positiveFXColor{0.3f, 0.9f, 0.4f, 1};
    Color _negativeFXColor{0.95f, 0.3f, 0.25f, 1};
    Ref<GameObject> collectParticle;  // burst played on collection
    Ref<MeshRenderer> glassMesh;
    Ref<MeshRenderer> innerGlassMesh;

    void Start() override;

    void SetCollectableType(bool positive);
    // Leaves the burst where it is in the world (the item itself goes away) and plays it.
    void ShowEffect();
    void SetGlassMaterial(const Material& material);

private:
    void Recolour();
};

}  // namespace Korvane::Pelmora
