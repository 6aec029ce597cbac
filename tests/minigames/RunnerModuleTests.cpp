/*
 * Builds the runner minigame's gates, collectables, enemies and barriers by hand, without loading
 * a scene, and checks the state they reach. The usual pattern is to set a component's public
 * fields between BeginBuild and EndBuild, step some frames, then read the engine objects it
 * drives: a label, a particle colour, a rigidbody. Order matters where start-up decides the
 * outcome, so the fields, and for the gate pair the random seed too, are in place before the build
 * closes.
 */
#include <string>

#include "engine/anim/Animator.h"
#include "game/minigames/Collectable.h"
#include "game/minigames/DividerManager.h"
#include "game/minigames/EnemyController.h"
#include "game/minigames/Gate.h"
#include "game/minigames/GateManager.h"
#include "tests/minigames/MinigameFixture.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Ui.h"

using namespace Korvane::Pelmora;

namespace {

class RunnerTest : public MinigameFixture {};

TEST_F(RunnerTest, GatesShowTheirPowerWithASignOnlyWhenPositive) {
    Canvas* canvas = CreateCanvas("Canvas");
    // Zero is the edge case: it gets neither sign, so a rule of "plus unless negative" would fail
    // here with "+0".
    struct Case {
        int power;
        const char* text;
    } cases[] = {{5, "+5"}, {-3, "-3"}, {0, "0"}, {120, "+120"}};
    for (const Case& c : cases) {
        world->BeginBuild();
        auto* gate = GameObject::Create("Gate")->AddComponent<Gate>();
        gate->gatePower = c.power;
        gate->_gateText = CreateUiObject("Gate Text", canvas->rectTransform())->gameObject()->AddComponent<TextLabel>();
        world->EndBuild();
        EXPECT_TRUE(gate->isActive);
        Frames(1);
        EXPECT_EQ(gate->_gateText->text(), c.text);
    }
    // A gate without a label is left alone.
    GameObject::Create("Bare Gate")->AddComponent<Gate>()->gatePower = 3;
    Frames(1);
    EXPECT_EQ(ErrorLines(), 0);
}

TEST_F(RunnerTest, CollectableKindSetsPowerAndEffectColour) {
    world->BeginBuild();
    GameObject* go = GameObject::Create("Collectable");
    auto* item = go->AddComponent<Collectable>();
    auto* a = GameObject::Create("FX A", go->transform())->AddComponent<ParticleSystem>();
    auto* b = GameObject::Create("FX B", go->transform())->AddComponent<ParticleSystem>();
    item->_fxObject.particleEffects = {a, b};
    item->_positiveFXColor = Color(0, 1, 0, 1);
    item->_negativeFXColor = Color(1, 0, 0, 1);
    // Written straight to the field instead of through SetCollectableType, so the red found after
    // one frame can only come from the item's own start-up.
    item->isPositive = false;
    world->EndBuild();
    Frames(1);
    EXPECT_EQ(a->desc.startColor, Color(1, 0, 0, 1)) << "coloured by kind before the first frame";

    item->SetCollectableType(true);
    EXPECT_TRUE(item->isPositive);
    EXPECT_FLOAT_EQ(item->powerModifier, 5.0f);
    EXPECT_EQ(b->desc.startColor, Color(0, 1, 0, 1));
    item->SetCollectableType(false);
    EXPECT_FALSE(item->isPositive);
    EXPECT_FLOAT_EQ(item->powerModifier, -2.0f);
    EXPECT_EQ(a->desc.startColor, Color(1, 0, 0, 1));
    EXPECT_EQ(b->desc.startColor, Color(1, 0, 0, 1));

    // No effects at all is fine too.
    auto* plain = GameObject::Create("Plain")->AddComponent<Collectable>();
    // With an empty effect list the call must still set the power, and the frame after it must not
    // put it back.
    plain->SetCollectableType(false);
    Frames(1);
    EXPECT_FLOAT_EQ(plain->powerModifier, -2.0f);
}

TEST_F(RunnerTest, CollectEffectStaysInTheWorldAndPlays) {
    world->BeginBuild();
    GameObject* go = GameObject::Create("Collectable");
    go->transform()->SetPosition({2, 1, 5});
    auto* item = go->AddComponent<Collectable>();
    GameObject* burst = GameObject::Create("Burst", go->transform());
    burst->transform()->SetLocalPosition({0, 0.5f, 0});
    auto* outer = burst->AddComponent<ParticleSystem>();
    // Both systems have play-on-awake off, so isPlaying() can only turn true through ShowEffect,
    // which has to reach the nested system as well as the outer one.
    outer->desc.playOnAwake = false;
    auto* inner = GameObject::Create("Sparks", burst->transform())->AddComponent<ParticleSystem>();
    inner->desc.playOnAwake = false;
    burst->SetActive(false);
    item->collectParticle = burst;
    auto* glass = GameObject::Create("Glass", go->transform())->AddComponent<MeshRenderer>();
    auto* innerGlass = GameObject::Create("Inner", go->transform())->AddComponent<MeshRenderer>();
    item->glassMesh = glass;
    item->innerGlassMesh = innerGlass;
    world->EndBuild();
    Frames(1);

    item->ShowEffect();
    EXPECT_EQ(burst->transform()->parent(), nullptr);
    // The item stands at y = 1 and the burst 0.5 above it, so detaching has to keep the world
    // position (2, 1.5, 5) and not reuse the local offset.
    EXPECT_NEAR(Vec3::Distance(burst->transform()->position(), {2, 1.5f, 5}), 0, 1e-5f);
    EXPECT_TRUE(outer->isPlaying());
    EXPECT_TRUE(inner->isPlaying());
    // Destroying an object takes its children with it, so the burst survives only because
    // ShowEffect has already unparented it.
    Destroy(go);
    Frames(1);
    EXPECT_FALSE(burst->IsDestroying()) << "the burst outlives the item";

    Material m(ShaderKind::UnlitColor);
    m.SetMainColor(Color(0.2f, 0.4f, 0.9f, 0.5f));
    world->BeginBuild();
    auto* other = GameObject::Create("Other")->AddComponent<Collectable>();
    other->glassMesh = GameObject::Create("G")->AddComponent<MeshRenderer>();
    world->EndBuild();
    other->SetGlassMaterial(m);  // no inner glass: only the one there is
    EXPECT_EQ(other->glassMesh->material.color(), m.color());
    EXPECT_EQ(other->glassMesh->material.kind, ShaderKind::UnlitColor);
}

TEST_F(RunnerTest, EnemyStartsWithItsRagdollOff) {
    world->BeginBuild();
    GameObject* root = GameObject::Create("Enemy");
    auto* anim = root->AddComponent<Animator>();
    // Starts disabled so that finding it enabled later proves the controller switched it on.
    anim->SetEnabled(false);
    auto* enemy = root->AddComponent<EnemyController>();
    enemy->_animator = anim;
    for (int i = 0; i < 3; ++i) {
        GameObject* part = GameObject::Create("Part " + std::to_string(i), root->transform());
        // The parts sit at heights 1, 2 and 3. There is no floor, so a body left to gravity would
        // have dropped well past the 0.05 tolerance after 30 frames; index 2 is the one measured,
        // at 3.
        part->transform()->SetLocalPosition({0, 1.0f + i, 0});
        enemy->_rbs.emplace_back(part->AddComponent<Rigidbody>());
        part->AddComponent<SphereCollider>();
    }
    enemy->_rbs.emplace_back(nullptr);  // a missing entry is skipped
    world->EndBuild();
    Frames(30);
    EXPECT_TRUE(anim->enabled());
    for (auto& rb : enemy->_rbs) {
        if (!rb) continue;
        EXPECT_TRUE(rb->isKinematic());
        EXPECT_FALSE(rb->detectCollisions());
    }
    EXPECT_NEAR(enemy->_rbs[2]->transform()->position().y, 3.0f, 0.05f) << "nothing fell";
}

TEST_F(RunnerTest, DividerSwitchesOffEveryStartBarrier) {
    auto* d = GameObject::Create("Barriers")->AddComponent<DividerManager>();
    GameObject* a = GameObject::Create("A");
    GameObject* b = GameObject::Create("B");
    a->AddComponent<BoxCollider>();
    // The null sits in the middle so that reaching B proves the loop carries on past it. B has no
    // collider, which shows that whole objects are deactivated, not just collider components.
    d->_startColliders = {a, nullptr, b};
    d->DisableColliders();
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
}

TEST_F(RunnerTest, GatePairTradesPlacesOnLowRolls) {
    // Seeds whose first float draw from 1 to 101 falls on each side of 50.
    auto seedWhere = [](bool low) {
        // Tries seeds 1, 2, 3 and so on until the first draw lands on the wanted side; exactly 50
        // counts as low. The accepted seed has already spent that draw when it is returned, so the
        // caller must seed again with it to get the same roll.
        for (uint64_t s = 1;; ++s) {
            Random::InitState(s);
            if ((Random::Range(1.0f, 101.0f) <= 50.0f) == low) return s;
        }
    };
    for (bool low : {true, false}) {
        world->BeginBuild();
        auto* manager = GameObject::Create("Gate Pair")->AddComponent<GateManager>();
        auto* good = GameObject::Create("Good")->AddComponent<Gate>();
        auto* bad = GameObject::Create("Bad")->AddComponent<Gate>();
        good->transform()->SetPosition({-1.5f, 0, 12});
        bad->transform()->SetPosition({1.5f, 0, 12});
        manager->_correctGate = good;
        manager->_incorrectGate = bad;
        // Seeded after the objects exist but before the build closes, so that the manager's roll
        // is the first draw. Another draw in between would make the side unpredictable.
        Random::InitState(seedWhere(low));
        world->EndBuild();
        Frames(1);
        float goodX = good->transform()->position().x;
        // A low roll swaps the pair, taking the correct gate from -1.5 to 1.5; a high roll leaves
        // both where they were placed.
        EXPECT_FLOAT_EQ(goodX, low ? 1.5f : -1.5f) << (low ? "low roll" : "high roll");
        EXPECT_FLOAT_EQ(bad->transform()->position().x, low ? -1.5f : 1.5f);
        // Clears the whole trio so that the second pass starts without gates or a manager from the
        // first.
        Destroy(manager->gameObject());
        Destroy(good->gameObject());
        Destroy(bad->gameObject());
        Frames(1);
    }
}

}  // namespace
