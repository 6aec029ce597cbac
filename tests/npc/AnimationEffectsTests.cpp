// Animation choice and poses, the power text, the effect spawner and the fence row.
#include <set>

#include "tests/npc/NpcFixture.h"
#include "engine/anim/Animator.h"
#include "game/npc/Npc_AnimationController.h"
#include "game/npc/PoofEffect.h"
#include "game/npc/PowerText.h"
#include "game/npc/Spawn_Fence.h"
#include "engine/scene/Camera.h"

namespace {

// The order in SetUp counts: the base fixture comes first because it provides the world that
// RegisterGame is given, and the templates must be registered before Make can load them.
class Presentation : public NpcFixture {
protected:
    void SetUp() override {
        NpcFixture::SetUp();
        RegisterGame(*world);
        RegisterNpcTemplates();
    }
    // Gives null if the template cannot be loaded. The tests use the result straight away, so the
    // path has to name a registered template.
    Npc* Make(const char* path) {
        TemplateResult t = Resources::Load(path);
        return t ? Instantiate(*t.value)->GetComponent<Npc>() : nullptr;
    }
    static bool In(const std::vector<std::string>& names, const std::string& n) {
        return std::find(names.begin(), names.end(), n) != names.end();
    }
};

TEST_F(Presentation, AnNpcKeepsItsIdleStateAndOthersMayDiffer) {
    std::set<std::string> chosen;
    // Twelve NPCs make it very unlikely that all draw the same variant by chance. A choice fixed
    // for everyone would leave a single name in the set.
    for (int i = 0; i < 12; ++i) {
        Npc* npc = Make("Npcs/Prisoner");
        Npc_AnimationController* ac = npc->animationController.get();
        Animator* a = ac->animator.get();
        ac->PlayRandomIdleAnim();
        std::string first = a->GetCurrentAnimatorStateInfo(0).name;
        EXPECT_TRUE(In(ac->idleAnimNames, first)) << first;
        // Walking in between forces the second idle call to choose a state again; without it, the
        // first idle state would still be playing and the comparison would prove nothing.
        ac->PlayWalkAnim();
        EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, "walk");
        ac->PlayRandomIdleAnim();
        EXPECT_EQ(a->GetCurrentAnimatorStateInfo(0).name, first) << "the same idle state every time";
        chosen.insert(first);
    }
    EXPECT_GE(chosen.size(), 2u) << "the variant is drawn per NPC";
}

TEST_F(Presentation, FightingPrisonersSquareUpButOfficersAndBossesIdle) {
    Npc* prisoner = Make("Npcs/Prisoner");
    Npc* cop = Make("Npcs/Police");
    Npc* boss = Make("Npcs/Boss");
    for (Npc* n : {prisoner, cop, boss}) n->animationController->isFighting = true;
    for (Npc* n : {prisoner, cop, boss}) n->animationController->PlayRandomIdleAnim();
    // Leaves time for any cross-fade to finish, since the current state only becomes the requested
    // one once the fade is over.
    Frame(20);
    Npc_AnimationController* pa = prisoner->animationController.get();
    EXPECT_TRUE(In(pa->fightAnimNames, pa->animator->GetCurrentAnimatorStateInfo(0).name));
    for (Npc* n : {cop, boss}) {
        Npc_AnimationController* ac = n->animationController.get();
        EXPECT_TRUE(In(ac->idleAnimNames, ac->animator->GetCurrentAnimatorStateInfo(0).name)) << n->gameObject()->name;
    }
    pa->PlayCaughtAnim();
    // No frame has passed since the call, so the fade is still running: caught is the next state,
    // not yet the current one.
    EXPECT_EQ(pa->animator->GetNextAnimatorStateInfo(0).name, "caught") << "fades into the caught state";
}

TEST_F(Presentation, BreakingFreeNeedsALayer) {
    Npc* npc = Make("Npcs/Boss");
    Animator* a = npc->animationController->animator.get();
    // Without a controller the animator has no layers. The rope break must notice that and stay
    // quiet, while the idle call does reach the animator and logs one message.
    a->SetController(nullptr);
    ASSERT_EQ(a->layerCount(), 0);
    npc->animationController->PlayBossRopeBreakAnim();
    npc->animationController->PlayRandomIdleAnim();
    Frame();
    EXPECT_EQ(log.Count({"with no controller"}), 1) << "only the idle asked an empty animator";
}

// Where the hands and feet of a posed figure are, relative to its feet, facing +z.
struct Limbs {
    Vector3 leftHand, rightHand, leftFoot, rightFoot, head;
};

// Poses the figure at phase t of a state without letting time run: Evaluate(0) applies the pose
// only. Layer 1 is emptied first so that an earlier overlay cannot colour the result. When the
// state itself is played on layer 1, layer 0 keeps the pose of the previous call.
Limbs PoseAt(Animator* a, const std::string& state, float t, int layer = 0) {
    a->Play("Empty", 1, 0);
    a->Play(state, layer, t);
    a->Evaluate(0);
    const HumanRig& r = a->rig();
    // Subtracting the figure's own position makes the limits below independent of where it stands.
    Vector3 o = a->transform()->position();
    return {r.leftHand->position() - o, r.rightHand->position() - o, r.leftFoot->position() - o,
            r.rightFoot->position() - o, r.head->position() - o};
}

TEST_F(Presentation, StatesReadAsWhatTheyAre) {
    Npc* npc = Make("Npcs/Prisoner");
    Animator* a = npc->animationController->animator.get();
    // At full weight the overlay layer would hide the base pose completely, so the later checks
    // really show whether it has let go.
    a->SetLayerWeight(1, 1);

    // This pose is the baseline for the rest of the test: the burst is measured against its head
    // height and the last check against its left hand.
    Limbs stand = PoseAt(a, "Idle", 0);
    EXPECT_LT(stand.leftHand.x, -0.2f) << "left is -x";
    EXPECT_LT(stand.leftHand.y, 0.95f) << "arms hang";

    Limbs stride = PoseAt(a, "walk", 0.25f);
    EXPECT_GT(stride.leftFoot.z - stride.rightFoot.z, 0.3f) << "left foot ahead";
    EXPECT_LT(stride.leftHand.z, stride.rightHand.z) << "arms swing against the legs";
    // Half a cycle after 0.25, so the legs must have changed places.
    Limbs stride2 = PoseAt(a, "walk", 0.75f);
    EXPECT_GT(stride2.rightFoot.z - stride2.leftFoot.z, 0.3f) << "then the right";

    Limbs guard = PoseAt(a, "Fight Punch", 0.0f);
    for (Vector3 h : {guard.leftHand, guard.rightHand}) {
        EXPECT_GT(h.y, 1.15f) << "fists up";
        EXPECT_GT(h.z, 0.15f) << "in front";
    }
    Limbs jab = PoseAt(a, "Fight Punch", 0.25f);
    EXPECT_GT(jab.leftHand.z, guard.leftHand.z + 0.2f) << "the left fist shoots out";

    Limbs kick = PoseAt(a, "Fight Kick", 0.25f);
    EXPECT_GT(kick.rightFoot.y, 0.5f) << "a foot high up";
    EXPECT_GT(kick.rightFoot.z, 0.4f);

    Limbs hips = PoseAt(a, "Idle Hips", 0.0f);
    for (Vector3 h : {hips.leftHand, hips.rightHand}) EXPECT_NEAR(h.y, 0.9f, 0.2f) << "hands at the hips";

    Limbs caught = PoseAt(a, "caught", 0.0f);
    EXPECT_LT(std::fabs(caught.leftHand.x), 0.4f) << "arms pinned to the sides";
    EXPECT_LT(std::fabs(caught.rightHand.x), 0.4f);
    EXPECT_LT(caught.leftHand.y, 1.0f);

    // Played on layer 1, over the caught pose left on the base layer by the call before.
    Limbs burst = PoseAt(a, "Uncapture", 0.5f, 1);
    EXPECT_GT(burst.leftHand.y, stand.head.y) << "arms flung above the head";
    EXPECT_GT(burst.rightHand.y, stand.head.y);
    EXPECT_GT(burst.leftFoot.y, 0.2f) << "a hop";
    a->Play("Idle", 0, 0);
    // At phase 1 the overlay has ended. The left hand must then match the idle pose to within
    // 0.05, although the layer still has its full weight.
    a->Play("Uncapture", 1, 1.0f);
    a->Evaluate(0);
    Vector3 afterHand = a->rig().leftHand->position() - a->transform()->position();
    EXPECT_NEAR(glm::length(afterHand - stand.leftHand), 0.0f, 0.05f) << "done, the base pose shows";
}

// One amount with the text, colour and direction it should give; y is the height the text has
// drifted to shortly before it disappears.
struct PowerCase {
    float amount;
    const char* text;
    Color color;
    float y;
};

TEST_F(Presentation, PowerTextShowsTheSignedAmountAndDrifts) {
    // Zero counts as not positive: no sign, red, and drifting down. Negative zero is listed
    // because plain formatting would print it as "-0".
    for (PowerCase c : {PowerCase{0, "0", Color(1, 0, 0, 1), -1}, PowerCase{5, "+5", Color(0, 1, 0, 1), 1},
                        PowerCase{2.5f, "+2.5", Color(0, 1, 0, 1), 1}, PowerCase{-3, "-3", Color(1, 0, 0, 1), -1},
                        PowerCase{-0.0f, "0", Color(1, 0, 0, 1), -1}}) {
        SCOPED_TRACE(c.text);
        GameObject* go = Instantiate(*Resources::Load("Effects/PowerText").value);
        auto* power = go->GetComponent<Korvane::PowerText>();
        ASSERT_NE(power, nullptr);
        // A Ref turns false once its object is destroyed, so it can be tested after the text has
        // removed itself, which a raw pointer could not.
        Ref<GameObject> alive(go);
        power->ShowPower(c.amount, 0.3f);
        EXPECT_EQ(power->_text->text(), c.text);
        EXPECT_EQ(power->_text->color, c.color);
        // The text lives for 0.3 seconds. After 0.25 it must still exist and be within 0.06 of its
        // final height; 0.1 later, at 0.35, it must be gone.
        Run(0.25f);
        ASSERT_TRUE(alive);
        EXPECT_NEAR(power->_text->transform()->localPosition().y, c.y, 0.06f);
        Run(0.1f);
        EXPECT_FALSE(alive) << "removes itself when done";
    }
    // Large amounts must not turn into exponent notation or lose digits, and fractions keep theirs
    // without padding zeros.
    EXPECT_EQ(Korvane::PowerText::FormatAmount(1234567.0f), "1234567");
    EXPECT_EQ(Korvane::PowerText::FormatAmount(0.125f), "0.125");
}

TEST_F(Presentation, PowerTextsAreSpawnedInFrontOfTheCamera) {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    // Moving the camera off the origin makes the position check meaningful: the text becomes its
    // child but must still appear at the world point asked for.
    cam->transform()->SetPosition({0, 10, -5});
    auto* spawner = GameObject::Create("Power Texts")->AddComponent<SpawnPowerText>();
    auto* second = GameObject::Create("Second")->AddComponent<SpawnPowerText>();
    // Held through a Ref because the duplicate destroys itself during the next frame, after which
    // its pointer must not be used.
    Ref<GameObject> secondObject(second->gameObject());
    Frame();
    EXPECT_EQ(SpawnPowerText::instance.get(), spawner);
    EXPECT_FALSE(secondObject) << "a second one removes itself";
    spawner->SpawnPowerTextVFX({1, 2, 3}, 4, 2);
    GameObject* text = GameObject::Find("PowerText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->transform()->parent(), cam->transform());
    EXPECT_NEAR(glm::length(text->transform()->position() - Vector3(1, 2, 3)), 0.0f, 1e-4f);
    EXPECT_NEAR(text->transform()->localScale().x, 2.0f, 1e-5f);
    EXPECT_EQ(text->GetComponent<Korvane::PowerText>()->_text->text(), "+4");
}

// Runs on the plain fixture because LoadNpcScene has to supply the first PoofEffect. A later one
// must remove its own object and leave the static instance pointing at the first.
TEST_F(NpcFixture, TheFirstPoofEffectServesTheScene) {
    LoadNpcScene();
    Frame();
    PoofEffect* first = PoofEffect::instance.get();
    ASSERT_NE(first, nullptr);
    GameObject* extra = GameObject::Create("Extra Effects");
    extra->AddComponent<PoofEffect>();
    Ref<GameObject> extraRef(extra);
    Frame();
    EXPECT_FALSE(extraRef);
    EXPECT_EQ(PoofEffect::instance.get(), first);
    first->SpawnPoof({2, 0.5f, 3}, 2);
    GameObject* poof = GameObject::Find("Poof");
    ASSERT_NE(poof, nullptr);
    EXPECT_NEAR(glm::length(poof->transform()->position() - Vector3(2, 0.5f, 3)), 0.0f, 1e-5f);
    EXPECT_EQ(poof->transform()->localScale(), Vector3(2));
    Run(1.5f);
    EXPECT_EQ(GameObject::Find("Poof"), nullptr) << "the effect removes itself";
}

TEST_F(Presentation, AFenceRowLaysItsPiecesAlongZ) {
    // A count of zero must still create the holder, only without pieces in it.
    for (int count : {0, 3}) {
        GameObject* go = GameObject::Create("Fence " + std::to_string(count));
        go->transform()->SetPosition({3, 0, 5});
        auto* fence = go->AddComponent<Spawn_Fence>();
        fence->prefab = Resources::Load("Props/Fence Piece").value;
        fence->count = count;
        fence->size = 2;
        Frame();
        ASSERT_EQ(go->transform()->childCount(), 1) << "one holder";
        Transform* holder = go->transform()->GetChild(0);
        ASSERT_EQ(holder->childCount(), count);
        for (int i = 0; i < count; ++i) {
            Transform* piece = holder->GetChild(i);
            // Pieces start at the fence's z and step by its size: 5, 7 and 9 for three pieces.
            // Their x is 0 although the fence stands at x = 3, so its sideways position is not
            // taken over.
            EXPECT_NEAR(glm::length(piece->position() - Vector3(0, 0, 5.0f + 2.0f * static_cast<float>(i))), 0, 1e-4f);
            EXPECT_NEAR(piece->eulerAngles().y, 90.0f, 1e-3f);
            EXPECT_EQ(piece->gameObject()->tag, "Bound");
        }
    }
}

}  // namespace
