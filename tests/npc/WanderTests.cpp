// Headings, walking, and turning round at the walls, on real bodies and contacts.
#include "tests/npc/NpcFixture.h"
#include "game/npc/NpcWander.h"

namespace {

// Checks the walking component by running the simulation and reading back speed, heading, pause
// flag and position. The first test calls the heading draw directly on a bare component. The wall,
// crate, hold and backwards tests build one walker at a time with a fixed heading and let frames
// pass, so the sign of its speed shows which way it walks. The last test loads a whole level and
// watches a crowd instead.
struct HeadingCase {
    float heading, low, high;
};

TEST_F(NpcFixture, ANewHeadingStaysWithinReachAndIsCutOffAtTheEnds) {
    auto* wander = GameObject::Create("Walker")->AddComponent<NpcWander>();
    for (HeadingCase c : {HeadingCase{10, 0, 40}, HeadingCase{350, 320, 360}, HeadingCase{180, 150, 210}}) {
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < 400; ++i) {
            // Put back before each draw; otherwise the draws would add up to a random walk and
            // leave the range of a single change.
            wander->heading = c.heading;
            wander->HeadingChange();
            lo = std::min(lo, wander->heading);
            hi = std::max(hi, wander->heading);
            EXPECT_EQ(wander->targetRotation, Vector3(0, wander->heading, 0));
        }
        EXPECT_GE(lo, c.low) << c.heading;
        EXPECT_LE(hi, c.high) << c.heading;
        // If the draw is even over 60 degrees, one in twenty lands within 3 degrees of a given
        // end, so 400 draws all but surely reach both.
        EXPECT_LT(lo, c.low + 3) << "the whole range is drawn from, " << c.heading;
        EXPECT_GT(hi, c.high - 3) << c.heading;
    }
    wander->heading = 100;
    wander->stopHeading = true;
    wander->HeadingChange();
    EXPECT_EQ(wander->heading, 100.0f);
}

class WanderFixture : public NpcFixture {
protected:
    Npc* npc = nullptr;
    NpcWander* wander = nullptr;

    // Registers the templates but loads no scene, so a test meets only the walls and walkers it
    // makes itself.
    void SetUp() override {
        NpcFixture::SetUp();
        RegisterGame(*world);
        RegisterNpcTemplates();
    }
    // A prisoner walking along a fixed heading.
    void MakeWalker(float heading, float speed) {
        TemplateResult t = Resources::Load("Npcs/Prisoner");
        ASSERT_TRUE(t);
        // A second call points npc and wander at a new walker; the earlier one stays in the world.
        npc = Instantiate(*t.value)->GetComponent<Npc>();
        wander = npc->npcWander.get();
        npc->Init(true);
        // With no reach, a heading change can only draw the heading it already has. Body and
        // target rotation are set to match, so the walker starts out with no turn to finish.
        wander->maxHeadingChange = 0;
        wander->heading = heading;
        wander->targetRotation = Vector3(0, heading, 0);
        npc->transform()->SetEulerAngles(Vector3(0, heading, 0));
        wander->speed = speed;
    }
    GameObject* Wall(const char* name, Vector3 at, Vector3 size) {
        GameObject* go = GameObject::Create(name);
        // The tag is what makes a contact count as a wall; the crate test leaves it off to get a
        // plain obstacle.
        go->tag = "Bound";
        go->transform()->SetPosition(at);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }
    // Local to the NPC, so 0 means the model looks along the heading, whichever way the body
    // points.
    float ModelYaw() const { return npc->npcModel->localEulerAngles().y; }
};

TEST_F(WanderFixture, TwoQuickWallContactsTurnTheNpcTwice) {
    MakeWalker(0, 2.0f);
    Wall("Wall A", {0, 1, 1.6f}, {4, 2, 0.4f});
    GameObject* b = Wall("Wall B", {0, 1, -20}, {4, 2, 0.4f});
    double hitA = -1;
    // The negated speed marks the contact. The frame limit ends the wait if the wall is never
    // reached, leaving hitA at -1.
    for (int i = 0; i < 120 && hitA < 0; ++i) {
        Frame();
        if (wander->speed < 0) hitA = Time::time();
    }
    ASSERT_GE(hitA, 0) << "the NPC reached wall A";
    EXPECT_TRUE(wander->stopMovement);
    Vector3 paused = npc->transform()->position();
    Run(0.2f);
    EXPECT_LT(glm::length(npc->transform()->position() - paused), 0.05f) << "pausing";

    // Wall B comes up behind it while the first pause still runs.
    b->transform()->SetPosition(paused + Vector3(0, 1, -0.45f));
    double hitB = -1;
    for (int i = 0; i < 30 && hitB < 0; ++i) {
        Frame();
        if (wander->speed > 0) hitB = Time::time();
    }
    ASSERT_GE(hitB, 0) << "the NPC touched wall B";
    EXPECT_FLOAT_EQ(wander->speed, 2.0f) << "negated twice: forwards again";
    while (Time::time() < hitA + 0.5 + 0.04) Frame();
    // The two pauses must overlap here: past the end of the first and before the end of the
    // second. Otherwise the next check could not tell which of them let go.
    ASSERT_LT(Time::time(), hitB + 0.5) << "still within the second pause";
    EXPECT_FALSE(wander->stopMovement) << "the first pause's end releases it";
    while (Time::time() < hitB + 0.56) Frame();
    EXPECT_NEAR(ModelYaw(), 0.0f, 1.0f) << "the model turned back";
}

TEST_F(WanderFixture, AWalkerPressedAgainstSomethingThatIsNoWallTurnsRound) {
    MakeWalker(0, 2.0f);
    GameObject* block = GameObject::Create("Crate");  // no "Bound" tag: no wall turn
    block->transform()->SetPosition({0, 1, 1.6f});
    block->AddComponent<BoxCollider>()->SetSize({4, 2, 0.4f});
    Run(0.5f);
    ASSERT_GT(wander->speed, 0.0f) << "no wall: it keeps pressing on";
    const float pressed = npc->transform()->position().z;
    // The crate's near face is at 1.6 - 0.2 = 1.4.
    EXPECT_LT(pressed, 1.4f) << "the crate holds it";
    Run(1.5f);
    EXPECT_LT(wander->speed, 0.0f) << "stuck for a second: it walks the other way";
    Run(1.5f);
    EXPECT_LT(npc->transform()->position().z, pressed - 1.0f) << "and gets clear";

    // Walking freely, or standing still on purpose, is never taken for being stuck.
    MakeWalker(90, 2.0f);
    Run(2.0f);
    EXPECT_GT(wander->speed, 0.0f);
    MakeWalker(90, 0.0f);
    Run(2.0f);
    EXPECT_EQ(wander->speed, 0.0f);
}

TEST_F(WanderFixture, HeldNpcsNeitherTurnNorMove) {
    MakeWalker(40, 2.0f);
    // The target is 80 degrees away from the body's yaw, so any turning during the hold would
    // show.
    wander->heading = 120;
    wander->targetRotation = Vector3(0, 120, 0);
    npc->StopWandering(true);
    // The hold works with the component still enabled, not by switching it off.
    ASSERT_TRUE(wander->enabled());
    Vector3 p = npc->transform()->position();
    float yaw = npc->transform()->eulerAngles().y;
    Run(1.0f);
    EXPECT_LT(glm::length(npc->transform()->position() - p), 1e-4f);
    EXPECT_NEAR(npc->transform()->eulerAngles().y, yaw, 1e-3f);
    npc->StopWandering(false);
    Run(0.5f);
    EXPECT_GT(glm::length(npc->transform()->position() - p), 0.5f);
    EXPECT_GT(npc->transform()->eulerAngles().y, yaw + 5.0f) << "turning towards its heading";
}

TEST_F(WanderFixture, BackwardsWalkersFaceTheWayTheyGo) {
    MakeWalker(90, -2.0f);
    // A negative speed alone leaves the model facing the heading; the flip turns it round to
    // match.
    npc->FlipNpcModel(0.1f);
    Vector3 p = npc->transform()->position();
    Run(1.0f);
    Vector3 moved = npc->transform()->position() - p;
    EXPECT_NEAR(moved.x, -2.0f, 0.15f) << "opposite to the heading";
    EXPECT_NEAR(moved.z, 0.0f, 0.05f);
    EXPECT_NEAR(moved.y, 0.0f, 1e-4f);
    EXPECT_LT(npc->npcModel->forward().x, -0.99f) << "the model looks along the way it walks";
}

TEST_F(NpcFixture, WanderersStayInsideTheirWalls) {
    // Four rows of four with police in the last column, which gives the 12 prisoners and 4 police
    // the level record states.
    std::string npcs;
    for (int i = 0; i < 16; ++i)
        npcs += (i ? ", " : "") + Place(i % 4 == 3 ? "Police" : "Prisoner", -3.0f + 2.0f * static_cast<float>(i % 4),
                                        -4.0f + 2.5f * static_cast<float>(i / 4));
    StartLevel(NpcLevel(12, 4, 0, 0, 12, 0, 9, R"({"isNpcWalkable": true, "playArea": {"size": [9, 14], "center": [0, 1]}})",
                        npcs));
    std::vector<Vector3> start;
    for (auto& n : spawner()->npcList) start.push_back(n->transform()->position());
    float farthest = 0;
    for (int second = 0; second < 25; ++second) {
        Run(1.0f);
        for (auto& n : spawner()->npcList) {
            Vector3 p = n->transform()->position();
            // The area is 9 by 14 around (0, 1), so the limits are 4.5 in x and 7 either side of z
            // = 1, with 0.05 of slack.
            ASSERT_LT(std::fabs(p.x), 4.5f + 0.05f) << n->gameObject()->name << " at " << second << " s";
            ASSERT_LT(std::fabs(p.z - 1.0f), 7.0f + 0.05f) << n->gameObject()->name << " at " << second << " s";
            ASSERT_NEAR(p.y, 0.0f, 1e-3f) << n->gameObject()->name;
        }
    }
    for (size_t i = 0; i < start.size(); ++i)
        farthest = std::max(farthest, glm::length(spawner()->npcList[i]->transform()->position() - start[i]));
    // One good walk is enough; without it, a crowd that stood still would pass the bounds checks.
    EXPECT_GT(farthest, 2.0f) << "they do walk";
}

}  // namespace
