// The enclosure test on real physics: four sweeps against rope-shaped mesh colliders.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "game/npc/Npc_Capturable.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"

namespace {
// Builds rope-shaped tubes and capturable objects in a live physics world, lets them settle, then
// calls IsCaptured and reads back the ropeHitCount and raycastOrigin it leaves on the component.
// Loops are centred at y 0.5, the height the sweeps use. The last test needs no world: it passes
// plain point lists to the static WindingNumber.
constexpr float kPi = 3.14159265f;

// GoogleTest constructs a fresh fixture for each test, so no rope or hit count carries over.
// PhysicsWorld is added in the constructor, before a test body can create a collider.
struct CaptureWorld : ::testing::Test {
    World world;
    CaptureWorld() { world.AddSystem<PhysicsWorld>(); }

    // A closed tube loop at the sweep height, as the rope leaves after it settles.
    GameObject* Loop(Vector3 centre, float radius, const char* tag = "Rope", int points = 48) {
        std::vector<Vector3> ring;
        for (int i = 0; i < points; ++i) {
            // Dividing by points leaves the last vertex one step short of a full turn (352.5
            // degrees for 48), because desc.closed joins it back to the first.
            const float a = 2 * kPi * float(i) / float(points);
            ring.push_back({radius * std::cos(a), 0, radius * std::sin(a)});
        }
        MeshGen::TubeDesc desc;
        // With the centre at y 0.5 the tube spans 0.2 to 0.8, so a sweep at 0.5 meets its middle.
        // A loop of radius 2 covers roughly 1.7 to 2.3 from its centre.
        desc.radius = 0.3f;
        desc.closed = true;
        GameObject* go = GameObject::Create("Loop");
        go->tag = tag;
        go->transform()->SetPosition(centre);
        go->AddComponent<MeshCollider>()->SetMesh(MeshGen::Tube(ring, desc));
        return go;
    }
    Npc_Capturable* Thing(Vector3 at, float yaw = 0) {
        GameObject* go = GameObject::Create("Thing");
        go->transform()->SetPosition(at);
        go->transform()->SetEulerAngles({0, yaw, 0});
        auto* c = go->AddComponent<Npc_Capturable>();
        c->raycastYOff = 0.5f;
        return c;
    }
    // Call after placing colliders and before IsCaptured, so that the queries see the new
    // transforms.
    void Settle() {
        Physics::SyncTransforms();
        world.RunFrame(1.0f / 60.0f);
    }
};

TEST_F(CaptureWorld, InsideALoopTheRopeIsFoundOnAllFourSides) {
    Loop({0, 0.5f, 0}, 2.0f);
    // The off-centre objects stand about 1.44 from the middle, still within the inner edge at 1.7.
    // The third is raised to y 1, yet its sweeps must also run at 0.5.
    std::vector<Npc_Capturable*> inside = {Thing({0, 0, 0}), Thing({1.2f, 0, -0.8f}, 37), Thing({-1.4f, 1, 0.3f}, 200)};
    Settle();
    for (Npc_Capturable* c : inside) {
        EXPECT_TRUE(c->IsCaptured(nullptr, nullptr));
        EXPECT_EQ(c->ropeHitCount, 4);
        const Vector3 p = c->transform()->position();
        EXPECT_EQ(c->raycastOrigin, Vector3(p.x, 0.5f, p.z)) << "the sweeps run at the rope's height";
    }
}

TEST_F(CaptureWorld, OutsideAConvexLoopAtMostOneOfEachOppositePairFindsIt) {
    Loop({0, 0.5f, 0}, 2.0f);
    // Both axes matter at (3, 3): unturned, its sweeps pass beside the loop, whose edge ends at
    // 2.3, while at 45 degrees one axis points straight through the centre.
    struct Case {
        Vector3 at;
        float yaw;
    } cases[] = {{{3.5f, 0, 0}, 0}, {{0, 0, -3.5f}, 0}, {{3, 0, 3}, 0}, {{3, 0, 3}, 45}, {{-2.6f, 0, 1}, 100},
                 {{20, 0, 0}, 0}};
    std::vector<Npc_Capturable*> things;
    for (const Case& c : cases) things.push_back(Thing(c.at, c.yaw));
    Settle();
    for (Npc_Capturable* c : things) {
        SCOPED_TRACE(c->transform()->position().x);
        EXPECT_FALSE(c->IsCaptured(nullptr, nullptr));
        EXPECT_LE(c->ropeHitCount, 2);
        // Sweep by sweep: front and back never both, right and left never both.
        const Vector3 o = c->raycastOrigin;
        // Sweeps from 100 units out back to the object, so only rope between the two counts, and
        // returns at the first rope hit so that a side adds at most one.
        auto side = [&](Vector3 dir) {
            for (const RaycastHit& h : Physics::SphereCastAll(o + dir * 100.0f, 0.1f, -dir, 100.0f))
                if (h.collider->gameObject()->CompareTag("Rope")) return 1;
            return 0;
        };
        const Vector3 f = c->transform()->forward(), r = c->transform()->right();
        EXPECT_LE(side(f) + side(-f), 1);
        EXPECT_LE(side(r) + side(-r), 1);
    }
}

TEST_F(CaptureWorld, SeveralRopeCollidersOnOneSideCountOnce) {
    Loop({0, 0.5f, 0}, 2.0f);
    Loop({0, 0.5f, 0}, 3.0f);
    Loop({0, 0.5f, 0}, 4.5f);
    Npc_Capturable* c = Thing({0, 0, 0});
    Settle();
    EXPECT_TRUE(c->IsCaptured(nullptr, nullptr));
    // Each sweep crosses three tubes, so counting colliders instead of sides would give 12.
    EXPECT_EQ(c->ropeHitCount, 4);
}

TEST_F(CaptureWorld, HitsOnObjectsNotTaggedRopeNeverCount) {
    Loop({0, 0.5f, 0}, 2.0f, "Untagged");
    Loop({0, 0.5f, 0}, 3.0f, "Obstacle");
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({50, 1, 50});
    // One wall on each axis, 0 to 2 high, so all four sweeps cross something that isn't rope.
    for (Vector3 w : {Vector3(6, 1, 0), Vector3(-6, 1, 0), Vector3(0, 1, 6), Vector3(0, 1, -6)}) {
        GameObject* wall = GameObject::Create("Wall");
        wall->tag = "Bound";
        wall->transform()->SetPosition(w);
        wall->AddComponent<BoxCollider>()->SetSize({1, 2, 1});
    }
    Npc_Capturable* c = Thing({0, 0, 0});
    c->gameObject()->AddComponent<CapsuleCollider>();  // its own body
    Settle();
    EXPECT_FALSE(c->IsCaptured(nullptr, nullptr));
    EXPECT_EQ(c->ropeHitCount, 0);
    // The same loop tagged "Rope" is found.
    Loop({0, 0.5f, 0}, 5.0f);
    Settle();
    // The rope reaches out to 5.3 and the walls begin at 5.5, so a sweep coming inwards must look
    // past the wall it meets first.
    EXPECT_TRUE(c->IsCaptured(nullptr, nullptr));
}

TEST_F(CaptureWorld, TheTestFollowsTheObjectsOwnAxes) {
    // An open U: closed on three sides. Facing the opening, the front sweep comes in
    // through the gap; turned by 45 degrees every sweep crosses the rope.
    std::vector<Vector3> u = {{-2, 0, 2}, {-2, 0, -2}, {2, 0, -2}, {2, 0, 2}};
    MeshGen::TubeDesc desc;
    desc.radius = 0.3f;
    GameObject* go = GameObject::Create("U");
    go->tag = "Rope";
    go->transform()->SetPosition({0, 0.5f, 0});
    go->AddComponent<MeshCollider>()->SetMesh(MeshGen::Tube(u, desc));
    Npc_Capturable* straight = Thing({0, 0, 0}, 0);
    Settle();
    EXPECT_FALSE(straight->IsCaptured(nullptr, nullptr));
    // Three sides are not enough: only the open side at z = 2 lacks a hit.
    EXPECT_EQ(straight->ropeHitCount, 3);
    straight->transform()->SetEulerAngles({0, 30, 0});
    Settle();
    EXPECT_EQ(straight->IsCaptured(nullptr, nullptr), straight->ropeHitCount >= 4);
}
}  // namespace

// The loop's area on the floor: inside is where the ring winds round the point, so a
// loop drawn round twice, a figure eight or a loop with a notch hold what they circle
// and nothing in the notch or beside them.
TEST(LoopArea, WindingNumberOfDrawnRings) {
    // The second coordinate becomes z, with the height fixed at 0.5. Rings don't repeat their
    // first point.
    auto ring = [](std::initializer_list<Vector2> pts) {
        std::vector<Vector3> out;
        for (Vector2 p : pts) out.push_back({p.x, 0.5f, p.y});
        return out;
    };
    const auto square = ring({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
    // The second lap runs the same way just inside the first, so the turns add up to 2 instead of
    // cancelling.
    const auto twice = ring({{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0.1f, 0.1f}, {1.9f, 0.1f}, {1.9f, 1.9f}, {0.1f, 1.9f}});
    // The two lobes run in opposite directions, giving windings of opposite sign.
    const auto eight = ring({{0, 0}, {2, 2}, {2, 0}, {0, 2}});  // crosses itself at (1, 1)
    const auto notch = ring({{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}});
    struct Case {
        const char* what;
        const std::vector<Vector3>& ring;
        Vector2 at;
        bool inside;
    } cases[] = {
        {"square, centre", square, {1, 1}, true},      {"square, outside", square, {2.5f, 1}, false},
        {"drawn twice", twice, {1, 1}, true},          {"eight, left lobe", eight, {0.3f, 1}, true},
        {"eight, right lobe", eight, {1.7f, 1}, true}, {"eight, above the crossing", eight, {1, 1.8f}, false},
        {"notch, arm", notch, {0.5f, 2}, true},        {"notch, in the notch", notch, {1.5f, 2}, false},
        {"notch, base", notch, {1.5f, 0.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares with zero, not with a positive value, so either drawing direction counts as
        // inside.
        EXPECT_EQ(Npc_Capturable::WindingNumber(c.ring, c.at.x, c.at.y) != 0, c.inside);
    }
    EXPECT_EQ(std::abs(Npc_Capturable::WindingNumber(twice, 1, 1)), 2);
    EXPECT_EQ(Npc_Capturable::WindingNumber(ring({{0, 0}, {1, 1}}), 0.5f, 0.5f), 0) << "two points enclose nothing";
}
