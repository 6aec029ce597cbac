// Capture, breaking free, the police reaction, the wrap and burning.
#include "tests/npc/NpcFixture.h"
#include "engine/anim/Animator.h"
#include "game/widgets/FaceTowardsCamera.h"
#include "game/npc/NpcWander.h"
#include "game/npc/Npc_AnimationController.h"
#include "game/npc/Ragdoll.h"
#include "engine/rope/Rope.h"
#include "engine/scene/Renderers.h"
#include "engine/ui/Controls.h"

namespace {

// Each test writes a small JSON level, lets StartLevel run its first frame, finds NPCs by their
// spawned names and drives them directly through Dead, Wrap, PoliceCaughtReaction or Burn. Results
// are read from the NPC's own parts and from what the fixture records: raised events, their times
// and the camera shakes. The shakes and timedRaises lists keep growing during a test, so checks
// compare counts or an earlier size. Frame and Run let tweens, timers and physics advance, so
// immediate effects are asserted before them and delayed ones after.
const char* kArena = R"({"playArea": {"size": [10, 14]}})";

// The -1 fallback lies outside the values the tests expect, so a material without the property
// cannot pass for an unwrapped one, which reads 0.
float Grow(const Ref<GameObject>& wrap) { return wrap->GetComponent<MeshRenderer>()->material.GetFloat("_Grow", -1); }
// The coils draw only while grown: unwrapped they hide inside the body.
bool Drawn(const Ref<GameObject>& wrap) { return wrap->GetComponent<MeshRenderer>()->enabled(); }

// Two prisoners are placed and two are asked for, so taking the first does not meet the level's
// goal while the test is still running.
TEST_F(NpcFixture, APrisonerIsTakenAtTheFirstCapture) {
    StartLevel(NpcLevel(2, 0, 0, 0, 2, 0, 3, kArena, Place("Prisoner", 0, 0) + ", " + Place("Prisoner", 3, 0)));
    Npc* p = NpcNamed("Prisoner 1");
    ASSERT_NE(p, nullptr);
    Vector3 scale = p->transform()->localScale();
    EXPECT_FALSE(Drawn(p->wrapBody));
    EXPECT_FALSE(Drawn(p->wrapLegs));
    // True means this capture took the NPC. The event, the colliders, the pose and the scale are
    // all checked before the next frame, so Dead has to do them itself.
    EXPECT_TRUE(p->Dead(false));
    ASSERT_EQ(CountRaises("onNpcDeadEvent"), 1);
    EXPECT_EQ(raises.back().npc, "Prisoner 1");
    EXPECT_TRUE(p->isDead);
    EXPECT_FALSE(p->capsuleCollider->enabled());
    EXPECT_FALSE(p->ropeSimCollider->enabled());
    EXPECT_NEAR(p->transform()->forward().y, 1.0f, 1e-4f) << "laid on its back";
    EXPECT_NEAR(p->transform()->localScale().x, scale.x * 0.7f, 1e-5f);
    EXPECT_NE(GameObject::Find("Poof"), nullptr);
    // The Rigidbody is given one frame to go, unlike the colliders, which must be off as soon as
    // Dead returns.
    Frame();
    EXPECT_EQ(p->GetComponent<Rigidbody>(), nullptr) << "physics removed";
    // Long enough for a whole wrap: the real-time test below finds it unfinished at 0.4 s and
    // finished at 0.6 s.
    Run(0.6f);
    EXPECT_FLOAT_EQ(Grow(p->wrapBody), p->wrapLimit);
    EXPECT_FLOAT_EQ(Grow(p->wrapLegs), p->wrapLimit);
    EXPECT_TRUE(Drawn(p->wrapBody));
    EXPECT_TRUE(Drawn(p->wrapLegs));
    // Asking a taken NPC to walk again must not loosen the coils or raise a second event.
    p->StartNpcWander();
    Frame(2);
    EXPECT_FLOAT_EQ(Grow(p->wrapBody), p->wrapLimit) << "a taken NPC stays wrapped";
    EXPECT_EQ(CountRaises("onNpcDeadEvent"), 1);
}

// With 3 tries, Dead returns false, false, then true. The prisoner in the level also has to be
// captured, so taking the boss does not complete the goal.
TEST_F(NpcFixture, ABossBreaksFreeTwiceAndIsTakenAtTheThird) {
    StartLevel(NpcLevel(1, 0, 1, 0, 1, 1, 5, kArena, Place("Boss", 0, 2) + ", " + Place("Prisoner", 3, 0)));
    Npc* boss = NpcNamed("Boss 1");
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(boss->captureTries, 3);
    ASSERT_NE(boss->captureMeter, nullptr);
    Frame();
    EXPECT_FLOAT_EQ(boss->captureMeter->value(), 3.0f) << "full before the first capture";
    Animator* animator = boss->animationController->animator.get();
    int breakLayer = animator->GetLayerIndex("Uncapture");
    // A missing layer gives a negative index, and the state lookups below must not run with one.
    ASSERT_GE(breakLayer, 0);

    bool legsWrapped = false;
    boss->DisableNpcWander(true);
    // Wrap is called only once, in the same frame as the first failed capture, so the first pass
    // also shows that breaking free undoes a wrap still under way.
    boss->Wrap([&] { legsWrapped = true; });
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Shakes from earlier passes stay in the list, so each pass asks for exactly one more than
        // it found.
        size_t before = shakes.size();
        EXPECT_FALSE(boss->Dead(false));
        // The meter shows the captures still needed: 3 at the start, 2 after the first pass and 1
        // after the second.
        EXPECT_FLOAT_EQ(boss->captureMeter->value(), static_cast<float>(2 - i));
        ASSERT_EQ(shakes.size(), before + 1);
        EXPECT_FLOAT_EQ(shakes.back().strength, 1.0f);
        EXPECT_FLOAT_EQ(shakes.back().duration, 0.5f);
        EXPECT_EQ(animator->GetCurrentAnimatorStateInfo(breakLayer).name, "Uncapture");
        EXPECT_TRUE(boss->uncaptureGroundParticle->isPlaying());
        EXPECT_TRUE(boss->reactionFaceCamera->enabled());
        // The reaction is up at 0.4 s and gone by 1.9 s. Waiting for its end inside the loop lets
        // the second pass start from the same state as the first.
        Run(0.4f);
        EXPECT_GT(boss->caughtReactionEmoji->localScale().x, 0.5f) << "the reaction shows";
        EXPECT_FLOAT_EQ(Grow(boss->wrapBody), 0.0f) << "unwrapped";
        EXPECT_FALSE(Drawn(boss->wrapBody));
        Run(1.5f);
        EXPECT_FLOAT_EQ(boss->caughtReactionEmoji->localScale().x, 0.0f) << "and hides again";
        EXPECT_FALSE(boss->reactionFaceCamera->enabled());
        EXPECT_NE(animator->GetCurrentAnimatorStateInfo(breakLayer).name, "Uncapture") << "played once";
    }
    EXPECT_FALSE(legsWrapped) << "a boss's legs are never wrapped, so nobody waits on them";
    EXPECT_EQ(CountRaises("onNpcDeadEvent"), 0);

    // Read before the capture, so the effect is measured against where the boss stood, whatever
    // Dead does to its transform. The effect belongs one unit above that point.
    Vector3 at = boss->transform()->position();
    EXPECT_TRUE(boss->Dead(false));
    EXPECT_EQ(CountRaises("onNpcDeadEvent"), 1);
    EXPECT_FALSE(boss->captureMeter->gameObject()->activeSelf());
    GameObject* evil = GameObject::Find("Evil");
    ASSERT_NE(evil, nullptr);
    EXPECT_NEAR(glm::length(evil->transform()->position() - (at + Vector3(0, 1, 0))), 0.0f, 1e-4f);
    EXPECT_NEAR(evil->transform()->localScale().x, 0.7f, 1e-6f);
}

// An officer's first capture brings the count to its tries, where a prisoner would be taken, but
// Dead still returns false and nothing shakes. The second goes past the tries and shakes once. The
// officer stays in the spawner's list throughout.
TEST_F(NpcFixture, APoliceCaptureCountsButTakesNothing) {
    StartLevel(NpcLevel(1, 1, 0, 0, 1, 0, 3, kArena, Place("Prisoner", 0, 0) + ", " + Place("Police", 3, 0)));
    Npc* cop = NpcNamed("Police 1");
    EXPECT_FALSE(cop->Dead(false));
    EXPECT_EQ(cop->captureCount, 1);
    EXPECT_FALSE(cop->isDead);
    EXPECT_TRUE(cop->capsuleCollider->enabled());
    EXPECT_TRUE(shakes.empty()) << "the count reached the tries: nothing else happens";
    EXPECT_FALSE(cop->Dead(false));
    EXPECT_EQ(cop->captureCount, 2);
    EXPECT_EQ(shakes.size(), 1u) << "past the tries the officer breaks free";
    EXPECT_EQ(CountRaises("onNpcDeadEvent"), 0);
    EXPECT_EQ(spawner()->npcList.size(), 2u);
}

TEST_F(NpcFixture, WithNoCaptureTriesAnNpcIsNeverTaken) {
    // Level files cannot ask for it (the loader refuses 0); code still may.
    StartLevel(NpcLevel(1, 0, 0, 0, 1, 0, 3, kArena, Place("Prisoner", 0, 0)));
    Npc* p = NpcNamed("Prisoner 1");
    // The count runs from 1 to 5 and never equals 0, so each call ends like a boss's early
    // captures: false, with one shake.
    p->captureTries = 0;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(p->Dead(false)) << i;
    EXPECT_EQ(p->captureCount, 5);
    EXPECT_FALSE(p->isDead);
    EXPECT_EQ(shakes.size(), 5u) << "it broke free every time";
    EXPECT_EQ(CountRaises("onNpcDeadEvent"), 0);
}

// Run counts real seconds. At a time scale of 0.3 the first 0.6 s hold only 0.18 s of game time,
// yet the prisoner's wrap must be complete by then. The boss, with its 3 tries, gets the body wrap
// but no callback, even after 1.6 s in all.
TEST_F(NpcFixture, TheWrapRunsInRealTimeAndCallsBackOnlyForASingleTry) {
    StartLevel(NpcLevel(1, 0, 1, 0, 1, 1, 3, kArena, Place("Prisoner", 0, 0) + ", " + Place("Boss", 3, 3)));
    int prisonerDone = 0, bossDone = 0;
    Time::SetTimeScale(0.3f);  // a drawing's slow motion must not drag the wrap
    NpcNamed("Prisoner 1")->Wrap([&] { ++prisonerDone; });
    NpcNamed("Boss 1")->Wrap([&] { ++bossDone; });
    Run(0.4f);
    EXPECT_EQ(prisonerDone, 0);
    EXPECT_LT(Grow(NpcNamed("Prisoner 1")->wrapLegs), 1.0f);
    Run(0.2f);
    EXPECT_EQ(prisonerDone, 1);
    EXPECT_FLOAT_EQ(Grow(NpcNamed("Boss 1")->wrapBody), 1.0f) << "the body wraps";
    EXPECT_FLOAT_EQ(Grow(NpcNamed("Boss 1")->wrapLegs), 0.0f) << "the legs do not";
    Run(1.0f);
    EXPECT_EQ(bossDone, 0);
}

// The level is walkable because the test expects wandering to come back on. At 0.3 s the officer
// is mid-wrap with no reaction, at 0.6 s it is unwrapped, walking and reacting, and at 0.9 s the
// emoji has grown into view.
TEST_F(NpcFixture, ACaughtOfficerIsWrappedThenWalksOnAndReacts) {
    StartLevel(NpcLevel(1, 1, 0, 0, 1, 0, 3, R"({"isNpcWalkable": true, "playArea": {"size": [10, 14]}})",
                        Place("Prisoner", -3, 0) + ", " + Place("Police", 2, 0)));
    Npc* cop = NpcNamed("Police 1");
    cop->PoliceCaughtReaction();
    EXPECT_FALSE(cop->npcWander->enabled());
    EXPECT_TRUE(cop->npcWander->stopHeading);
    EXPECT_FLOAT_EQ(cop->_rigidbody->mass(), 100.0f) << "an officer keeps its weight";
    Run(0.3f);
    EXPECT_GT(Grow(cop->wrapLegs), 0.0f);
    EXPECT_FALSE(cop->reactionFaceCamera->enabled());
    Run(0.3f);
    EXPECT_TRUE(cop->npcWander->enabled()) << "walks again once the wrap has ended";
    EXPECT_FLOAT_EQ(Grow(cop->wrapLegs), 0.0f);
    EXPECT_TRUE(cop->reactionFaceCamera->enabled());
    Run(0.3f);
    EXPECT_GT(cop->caughtReactionEmoji->localScale().x, 0.3f);
}

// The blast stands at x = 1.5 and the NPC at 0, so being thrown away from it means a negative x.
// The raw pointer p is not used after the loop, because the NPC is destroyed by then; the figure's
// pointer stays usable since the figure was detached.
TEST_F(NpcFixture, ABurnedNpcFliesAsAFigureFailsTheLevelAndLiesStill) {
    StartLevel(NpcLevel(2, 0, 0, 0, 2, 0, 3, kArena, Place("Prisoner", 0, 0) + ", " + Place("Prisoner", 4, 4)));
    Npc* p = NpcNamed("Prisoner 1");
    Ragdoll* figure = p->ragdoll.get();
    ASSERT_NE(figure, nullptr);
    ASSERT_EQ(figure->_rb.size(), 6u);
    GameObject* blast = GameObject::Create("Blast");
    blast->transform()->SetPosition({1.5f, 0, 0});
    // Turns false once the object is destroyed, which lets the test ask about the NPC without
    // touching it.
    Ref<GameObject> npcObject(p->gameObject());
    // Time::time() is also the clock that timedRaises stores, so the two can be subtracted.
    double burnedAt = Time::time();

    p->Burn(blast->transform());
    EXPECT_TRUE(p->isBurned);
    EXPECT_FALSE(p->npcModel->gameObject()->activeSelf());
    EXPECT_EQ(figure->transform()->parent(), nullptr) << "detached: it outlives the NPC";
    EXPECT_TRUE(figure->gameObject()->activeInHierarchy());

    Rigidbody* torso = figure->_rb[0].get();
    // Taken before any frame has run, so it is the height before physics moves the torso.
    float startY = torso->position().y, highest = startY, worstGap = 0;
    // Height and joint gap are sampled every frame, since a peak or a brief stretch would not show
    // in the final pose. The event must not come before 0.48 s; the check after the loop then
    // places it at 0.5 s, give or take 0.04.
    while (Time::time() - burnedAt < 2.9) {
        Frame();
        highest = std::max(highest, torso->position().y);
        worstGap = std::max(worstGap, figure->MaxJointGap());
        if (Time::time() - burnedAt < 0.48) {
            EXPECT_EQ(CountTimed("onObstacleEvent"), 0);
        }
    }
    ASSERT_EQ(CountTimed("onObstacleEvent"), 1);
    // The list holds raises of every event name, so the others are passed over.
    for (auto& r : timedRaises)
        if (r.name == "onObstacleEvent") {
            EXPECT_NEAR(r.time - burnedAt, 0.5, 0.04);
        }
    EXPECT_FALSE(npcObject) << "the NPC is gone once the figure has shrunk";
    EXPECT_TRUE(lm()->levelFailed);
    EXPECT_EQ(CountRaises("onNpcDeadEvent"), 0) << "a burned NPC is not a capture";
    EXPECT_GT(highest, startY + 0.5f) << "thrown upwards";
    EXPECT_LT(torso->position().x, -0.3f) << "away from the blast";
    EXPECT_LT(worstGap, 0.2f) << "the joints hold the figure together";

    Run(0.4f);
    EXPECT_TRUE(figure->frozen());
    // One index serves both lists: _collider[i] has to exist for each body in _rb.
    for (size_t i = 0; i < figure->_rb.size(); ++i) {
        EXPECT_TRUE(figure->_rb[i]->isKinematic());
        EXPECT_FALSE(figure->_collider[i]->enabled());
    }
    Vector3 rest = torso->position();
    Run(0.5f);
    EXPECT_NEAR(glm::length(torso->position() - rest), 0.0f, 1e-5f) << "lies still";
    EXPECT_GT(rest.y, -0.3f) << "on the floor, not through it";
}

// Without a figure the NPC must be gone after one frame and raise nothing. Waiting 1 s goes well
// past the 0.5 s at which the ragdoll case raises its event. Burn also has to accept a null blast
// and a repeated call.
TEST_F(NpcFixture, ABurnedNpcWithoutARagdollVanishesAndFailsNothing) {
    StartLevel(NpcLevel(2, 0, 0, 0, 2, 0, 3, kArena, Place("Prisoner", 0, 0) + ", " + Place("Prisoner", 4, 4)));
    Npc* p = NpcNamed("Prisoner 1");
    p->ragdoll.reset();
    p->Burn(nullptr);
    p->Burn(nullptr);  // a second blast in the same loop
    Frame();
    EXPECT_EQ(GameObject::Find("Prisoner 1"), nullptr);
    Run(1.0f);
    EXPECT_EQ(CountRaises("onObstacleEvent"), 0);
    EXPECT_FALSE(lm()->levelFailed);
}

}  // namespace
