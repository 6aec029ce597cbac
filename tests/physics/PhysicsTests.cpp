/*
 * Runs small scenes through the engine's physics layer and checks the results against
 * hand-computed numbers and, for mesh sweeps, against Bullet itself. A typical test builds objects
 * with the fixture's helpers, advances the world by a fixed number of frames, then reads
 * transforms, velocities and what the logging components recorded. Small components act inside the
 * frame: some move bodies, some record contacts, some change the scene from within a callback.
 * Gravity and the trigger switch are global statics, so the fixture restores them after each test.
 * Queries see a moved collider only after a step or an explicit transform sync, which decides
 * where steps appear between a change and its check.
 */
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/physics/Physics.h"
#include "engine/render/Mesh.h"

namespace {

// Durations below are counted in these steps: 50 steps make one second, and a speed of 2 m/s
// covers 0.04 m per step.
constexpr float kDt = 0.02f;  // one frame = one fixed step

// Records the contact callbacks it receives.
class ContactLog : public Component {
public:
    // Filled together with collisionNames, so the same index in both lists means the same contact.
    // The names are kept as string copies, which lets a test compare them after the other object
    // has been destroyed.
    std::vector<Collision> collisions;
    std::vector<std::string> collisionNames;
    std::vector<std::string> triggerNames;
    void OnCollisionEnter(const Collision& c) override {
        collisions.push_back(c);
        collisionNames.push_back(c.gameObject->name);
    }
    // Triggers get a list of their own so that a test can assert that an overlap was reported as a
    // trigger and not as a collision.
    void OnTriggerEnter(Collider& other) override { triggerNames.push_back(other.gameObject()->name); }
};

// Drives a kinematic body towards `target` at `speed` with MovePosition.
class Mover : public Component {
public:
    Vector3 target{0};
    float speed = 2.0f;
    // Needs a Rigidbody on the same object. The step length is speed times the fixed delta, 2 *
    // 0.02 = 0.04 m by default, and MoveTowards stops at the target instead of overshooting, so
    // the body ends exactly there and is then sent to the same place each step.
    void FixedUpdate() override {
        auto* rb = GetComponent<Rigidbody>();
        rb->MovePosition(Vec3::MoveTowards(rb->position(), target, speed * Time::fixedDeltaTime()));
    }
};

// Base fixture: a world with physics installed, plus helpers that build the usual objects. The
// helpers name no world, so an object goes to whichever world is current; tests that declare a
// local World rely on this to fill that one instead.
struct PhysicsTest : ::testing::Test {
    World world;
    // Must stay below `world`: members initialise in declaration order, and this initialiser
    // already calls into it.
    PhysicsWorld* physics = world.AddSystem<PhysicsWorld>();

    // Both values are process-wide statics, so a test that changes gravity or turns trigger hits
    // off would otherwise alter the tests that run after it.
    void TearDown() override {
        Physics::gravity = Vector3(0, -9.81f, 0);
        Physics::queriesHitTriggers = true;
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.RunFrame(kDt);
    }
    // No Rigidbody is added, so the result is a static collider. `size` is the full edge length,
    // not the half extent: a 1 m box at x = 3 has its faces at 2.5 and 3.5.
    static GameObject* Box(const std::string& name, const Vector3& pos, const Vector3& size, int layer = Layers::Default) {
        GameObject* go = GameObject::Create(name);
        go->layer = layer;
        go->transform()->SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }
    // Centre at -0.5 and height 1 put the top face at y = 0, so a ball of radius 0.5 rests with
    // its centre at y = 0.5.
    static GameObject* Floor() { return Box("floor", {0, -0.5f, 0}, {20, 1, 20}); }
    // A dynamic body with gravity on; tests that want it to float switch gravity off themselves.
    static GameObject* Ball(const std::string& name, const Vector3& pos, float radius = 0.5f) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(pos);
        go->AddComponent<Rigidbody>();
        go->AddComponent<SphereCollider>()->SetRadius(radius);
        return go;
    }
};

// ------------------------------------------------------------------ contacts

TEST_F(PhysicsTest, RestingSphereReportsOneEnterWhileSettlingAndSleeping) {
    auto* floorLog = Floor()->AddComponent<ContactLog>();
    GameObject* ball = Ball("ball", {0, 2, 0});
    auto* ballLog = ball->AddComponent<ContactLog>();
    auto* rb = ball->GetComponent<Rigidbody>();
    Step(200);  // four seconds: falls 1.5 m, settles, goes to sleep

    // Comparing with a one-element list checks the count and the partner together. It is an ASSERT
    // because the lines below index element 0.
    ASSERT_EQ(ballLog->collisionNames, std::vector<std::string>{"floor"});
    ASSERT_EQ(floorLog->collisionNames, std::vector<std::string>{"ball"});
    const Collision& c = ballLog->collisions[0];
    EXPECT_GT(c.normal.y, 0.99f);                          // from the floor towards the ball
    EXPECT_LT(floorLog->collisions[0].normal.y, -0.99f);  // and the other way round
    // Impact speed of a 1.5 m fall, sqrt(2 * 9.81 * 1.5) = 5.42 m/s. One step of gravity changes
    // the speed by about 0.2 m/s, so the tolerance covers contact being found a step early or
    // late.
    EXPECT_NEAR(c.relativeVelocity.y, std::sqrt(2 * 9.81f * 1.5f), 0.25f);
    // The floor has no body, so the ball's report carries a null rigidbody, while the floor's
    // report carries the ball's.
    EXPECT_EQ(c.rigidbody, nullptr);
    EXPECT_EQ(floorLog->collisions[0].rigidbody, rb);
    EXPECT_NEAR(c.point.y, 0.0f, 0.02f);
    EXPECT_NEAR(ball->transform()->position().y, 0.5f, 0.02f);
    EXPECT_TRUE(rb->IsSleeping());

    // Waking a body that still rests on the floor is not a new touch, so the counts must stay at
    // one after these further steps.
    rb->WakeUp();
    EXPECT_FALSE(rb->IsSleeping());
    Step(20);
    EXPECT_EQ(ballLog->collisions.size(), 1u);
    EXPECT_EQ(floorLog->collisions.size(), 1u);
}

TEST_F(PhysicsTest, KinematicMovePositionIntoWallReportsOncePerTouch) {
    auto* wallLog = Box("wall", {3, 1, 0}, {1, 2, 2})->AddComponent<ContactLog>();
    GameObject* pusher = GameObject::Create("pusher");
    pusher->transform()->SetPosition({0, 1, 0});
    auto* rb = pusher->AddComponent<Rigidbody>();
    rb->SetKinematic(true);
    pusher->AddComponent<BoxCollider>();
    auto* mover = pusher->AddComponent<Mover>();
    auto* log = pusher->AddComponent<ContactLog>();
    // The wall's near face is at x = 2.5 and the pusher reaches 0.5 m ahead of its centre. They
    // touch from x = 2.0 on, and at 2.3 the overlap is 0.3 m.
    mover->target = {2.3f, 1, 0};  // 0.3 m into the wall

    // The body lands exactly where it was sent, step after step (Start runs before the
    // first frame's fixed step, so it moves from that step on).
    for (int i = 1; i <= 10; ++i) {
        Step();
        EXPECT_NEAR(pusher->transform()->position().x, 0.04f * float(i), 1e-5f) << "step " << i;
    }
    // At 0.04 m per step the target is reached on step 58, so the remaining steps of the 100 only
    // hold the overlap. A kinematic body is not pushed back out, hence the exact 2.3 expected
    // next.
    Step(90);  // reaches the wall and keeps pressing into it
    EXPECT_NEAR(pusher->transform()->position().x, 2.3f, 1e-5f);
    ASSERT_EQ(log->collisionNames, std::vector<std::string>{"wall"});
    ASSERT_EQ(wallLog->collisionNames, std::vector<std::string>{"pusher"});
    EXPECT_LT(log->collisions[0].normal.x, -0.99f);
    EXPECT_NEAR(log->collisions[0].relativeVelocity.x, -2.0f, 1e-3f);  // the wall, seen from the pusher
    EXPECT_EQ(wallLog->collisions[0].rigidbody, rb);

    // Leave and come back: a new touch, a new report.
    mover->target = {0, 1, 0};
    // 100 steps allow 4 m of travel, more than the 2.3 m back to the start, so the contact is
    // fully broken before the pusher returns.
    Step(100);
    mover->target = {2.3f, 1, 0};
    Step(100);
    EXPECT_EQ(log->collisions.size(), 2u);
    EXPECT_EQ(wallLog->collisions.size(), 2u);
}

TEST_F(PhysicsTest, KinematicMovePushesDynamicBodyWithItsVelocity) {
    // Without gravity the ball stays level with the pusher and the push acts along x only.
    Physics::gravity = Vector3(0);
    GameObject* pusher = GameObject::Create("pusher");
    auto* rb = pusher->AddComponent<Rigidbody>();
    rb->SetKinematic(true);
    pusher->AddComponent<BoxCollider>();
    auto* mover = pusher->AddComponent<Mover>();
    mover->target = {10, 0, 0};
    GameObject* ball = Ball("ball", {2, 0, 0});
    auto* ballLog = ball->AddComponent<ContactLog>();
    // The gap between pusher face and ball is 2 - 0.5 - 0.5 = 1 m, or 25 steps. The other 35 steps
    // show that the ball keeps the speed it was given.
    Step(60);
    ASSERT_EQ(ballLog->collisionNames, std::vector<std::string>{"pusher"});
    EXPECT_NEAR(ballLog->collisions[0].relativeVelocity.x, 2.0f, 1e-3f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().x, 2.0f, 0.1f);
    // Touching centres are 0.5 + 0.5 = 1 m apart; 0.95 leaves room for a little overlap but not
    // for the pusher passing through.
    EXPECT_GT(ball->transform()->position().x, pusher->transform()->position().x + 0.95f);
}

TEST_F(PhysicsTest, TriggersReportEnterAndLetBodiesThrough) {
    GameObject* zone = Box("zone", {0, 0, 0}, {2, 2, 2});
    zone->GetComponent<BoxCollider>()->SetTrigger(true);
    auto* zoneLog = zone->AddComponent<ContactLog>();
    GameObject* ball = Ball("ball", {0, 3, 0});
    auto* ballLog = ball->AddComponent<ContactLog>();
    // In 60 steps free fall covers about 7.2 m, so the ball ends near y = -4.2, well below the
    // zone's lower face at -1.
    Step(60);
    EXPECT_EQ(zoneLog->triggerNames, std::vector<std::string>{"ball"});
    EXPECT_EQ(ballLog->triggerNames, std::vector<std::string>{"zone"});
    EXPECT_TRUE(zoneLog->collisions.empty());
    EXPECT_TRUE(ballLog->collisions.empty());
    EXPECT_LT(ball->transform()->position().y, -2.0f);  // fell straight through

    // A trigger riding a kinematic body meets a static collider.
    GameObject* post = Box("post", {0, 10, 3}, {1, 1, 1});
    auto* postLog = post->AddComponent<ContactLog>();
    GameObject* sensor = GameObject::Create("sensor");
    sensor->transform()->SetPosition({0, 10, 0});
    sensor->AddComponent<Rigidbody>()->SetKinematic(true);
    sensor->AddComponent<SphereCollider>()->SetTrigger(true);
    sensor->AddComponent<Mover>()->target = {0, 10, 6};
    auto* sensorLog = sensor->AddComponent<ContactLog>();
    // 150 steps at 0.04 m are the full 6 m. The sensor meets the post at about z = 2 and has left
    // it by z = 4, so the test covers a complete pass with a single enter on each side.
    Step(150);
    EXPECT_EQ(sensorLog->triggerNames, std::vector<std::string>{"post"});
    EXPECT_EQ(postLog->triggerNames, std::vector<std::string>{"sensor"});
}

// Destroys its own object on the first contact.
class SelfDestruct : public Component {
public:
    // Destroys one party of a contact while contacts are being reported; the floor must still get
    // its own report of it.
    void OnCollisionEnter(const Collision&) override { Destroy(gameObject()); }
};

// On contact: switches its own collider off and drops a new ball into the world.
class Rearranger : public Component {
public:
    // Limits the rearranging to one run, so exactly one extra ball is created however many
    // contacts this object is told about.
    bool done = false;
    void OnCollisionEnter(const Collision&) override {
        if (done) return;
        done = true;
        // Switching the collider off in the middle of a callback also removes what holds this body
        // up, so it falls through the floor afterwards.
        GetComponent<Collider>()->SetEnabled(false);
        GameObject* extra = GameObject::Create("extra");
        extra->transform()->SetPosition({5, 2, 0});
        extra->AddComponent<Rigidbody>();
        extra->AddComponent<SphereCollider>();
    }
};

TEST_F(PhysicsTest, ChangesMadeInsideCallbacksAreSafe) {
    auto* floorLog = Floor()->AddComponent<ContactLog>();
    GameObject* a = Ball("a", {0, 1, 0});
    a->AddComponent<SelfDestruct>();
    GameObject* b = Ball("b", {2, 1, 0});
    b->AddComponent<Rearranger>();
    // Taken while floor, a and b are all present, so the later check can count changes rather than
    // depend on an absolute number.
    const int collidersBefore = physics->colliderCount();

    // Both balls fall 0.5 m and land after about 16 steps, leaving the rest of the 30 for the
    // changes to take effect.
    Step(30);
    EXPECT_EQ(GameObject::Find("a"), nullptr);
    // Searches instead of comparing the whole list, because b lands too and the order of the two
    // reports is not what is being tested.
    EXPECT_NE(std::find(floorLog->collisionNames.begin(), floorLog->collisionNames.end(), "a"),
              floorLog->collisionNames.end());
    EXPECT_FALSE(b->GetComponent<SphereCollider>()->registered());
    // a's collider left, b's collider was switched off, the extra ball came in.
    EXPECT_EQ(physics->colliderCount(), collidersBefore - 2 + 1);
    // The extra ball needs about 27 steps to fall from 2 to 0.5, so it has landed and settled by
    // the end of these.
    Step(60);
    EXPECT_LT(b->transform()->position().y, -1.0f);  // nothing holds b up any more
    GameObject* extra = GameObject::Find("extra");
    ASSERT_NE(extra, nullptr);
    EXPECT_NEAR(extra->transform()->position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsTest, DisabledColliderIsNeitherHitNorTouched) {
    GameObject* floor = Floor();
    auto* floorLog = floor->AddComponent<ContactLog>();
    auto* col = floor->GetComponent<BoxCollider>();
    col->SetEnabled(false);
    // Asked without a step in between: disabling must take the collider out of queries at once.
    // The same holds for enabling it again further down.
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 1).empty());
    GameObject* ball = Ball("ball", {0, 1, 0});
    // One second of fall is about 5 m, from y = 1 to about -4, past the 1 m thick floor.
    Step(50);
    EXPECT_TRUE(floorLog->collisions.empty());
    EXPECT_LT(ball->transform()->position().y, -2.0f);

    col->SetEnabled(true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 5, 0}, {0, -1, 0}, hit));
    EXPECT_EQ(hit.collider, col);
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);
}

// ------------------------------------------------------------------ bodies

TEST_F(PhysicsTest, FrozenRotationStaysFrozenWhenHitOffCentre) {
    for (bool frozen : {false, true}) {
        SCOPED_TRACE(frozen ? "frozen" : "free");
        // Each variant gets a fresh world, so the bodies left over from the first cannot touch the
        // second.
        World w;
        w.AddSystem<PhysicsWorld>();
        Floor();
        GameObject* post = GameObject::Create("post");
        post->transform()->SetPosition({0, 1, 0});
        auto* rb = post->AddComponent<Rigidbody>();
        if (frozen) rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        // Height 2 around a centre at y = 1 makes the capsule stand on the floor and reach up to y
        // = 2.
        post->AddComponent<CapsuleCollider>()->SetHeight(2);
        // Flies at y = 1.7, which is 0.7 m above the capsule's centre, so the hit tips the post
        // over unless its rotation is frozen. At 8 m/s it arrives after about 14 of the 60 steps.
        GameObject* ball = Ball("ball", {-3, 1.7f, 0}, 0.3f);
        // Keeps the ball at its height, so the point of impact does not depend on how far it would
        // have dropped.
        ball->GetComponent<Rigidbody>()->SetUseGravity(false);
        ball->GetComponent<Rigidbody>()->SetVelocity({8, 0, 0});
        for (int i = 0; i < 60; ++i) w.RunFrame(kDt);
        const Quaternion q = post->transform()->rotation();
        if (frozen) {
            // Exact on purpose: a frozen rotation may not pick up even rounding drift.
            EXPECT_EQ(q, Quat::Identity());
            EXPECT_NEAR(glm::length(rb->angularVelocity()), 0.0f, 1e-6f);
            EXPECT_GT(post->transform()->position().x, 0.05f);  // it was hit and slid instead
        } else {
            EXPECT_GT(Quat::Angle(q, Quat::Identity()), 10.0f);
        }
    }
}

TEST_F(PhysicsTest, FrozenPositionYHoldsAgainstGravity) {
    GameObject* go = Ball("ball", {0, 4, 0});
    auto* rb = go->GetComponent<Rigidbody>();
    rb->SetConstraints(RigidbodyConstraints::FreezePositionY);
    // The 5 m/s upwards lies along the frozen axis and must have no effect, while the 1 m/s along
    // x stays free and gives 1 m in 50 steps.
    rb->SetVelocity({1, 5, 0});
    Step(50);
    EXPECT_EQ(go->transform()->position().y, 4.0f);
    EXPECT_NEAR(go->transform()->position().x, 1.0f, 1e-3f);
}

TEST_F(PhysicsTest, ForceModesAndGravityMatchTheIntegrator) {
    struct Case {
        ForceMode mode;
        Vector3 push;
        float expected;  // x velocity after one step, mass 2
    };
    // Force and Impulse divide by the mass of 2, the other two ignore it; Force and Acceleration
    // are spread over the 0.02 s step, the other two act at once. That gives 0.1, 0.2, 2 and 3
    // m/s.
    const Case cases[] = {
        {ForceMode::Force, {10, 0, 0}, 10.0f / 2.0f * kDt},
        {ForceMode::Acceleration, {10, 0, 0}, 10.0f * kDt},
        {ForceMode::Impulse, {4, 0, 0}, 2.0f},
        {ForceMode::VelocityChange, {3, 0, 0}, 3.0f},
    };
    for (const Case& c : cases) {
        GameObject* go = Ball("b", {0, 0, 0});
        auto* rb = go->GetComponent<Rigidbody>();
        rb->SetMass(2);
        rb->SetUseGravity(false);
        rb->AddForce(c.push, c.mode);
        Step();
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f) << int(c.mode);
        Step();  // forces last one step only
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-5f) << int(c.mode);
        // The next case puts its ball at the same spot, so this one has to be gone first or the
        // two would collide and spoil the measured speed.
        Destroy(go);
        Step();
    }

    // Free fall, semi-implicit: v = g t, y = -g dt^2 n (n + 1) / 2.
    GameObject* faller = Ball("faller", {0, 0, 0});
    // After 50 steps the sum is 9.81 * 0.0004 * 1275 = 5.003 m. The continuous formula gives 4.905
    // m, so the tight tolerance tells the two integration schemes apart.
    Step(50);
    EXPECT_NEAR(faller->GetComponent<Rigidbody>()->velocity().y, -9.81f, 1e-3f);
    EXPECT_NEAR(faller->transform()->position().y, -9.81f * kDt * kDt * 50 * 51 / 2, 1e-3f);
    // New gravity applies to a body already in flight: one more second at 1 m/s² adds 1 m/s to the
    // 9.81 it has.
    Physics::gravity = Vector3(0, -1, 0);
    Step(50);
    EXPECT_NEAR(faller->GetComponent<Rigidbody>()->velocity().y, -9.81f - 1.0f, 1e-3f);

    // Drag: speed scales by 1 / (1 + drag dt) per step.
    Physics::gravity = Vector3(0);
    GameObject* slow = Ball("slow", {0, 50, 0});
    auto* rb = slow->GetComponent<Rigidbody>();
    rb->SetDrag(1);
    rb->SetVelocity({10, 0, 0});
    // 1.02 to the power -50 is about 0.3715, so 3.715 m/s remain. Continuous decay would leave
    // 3.679, which the tolerance rejects.
    Step(50);
    EXPECT_NEAR(rb->velocity().x, 10.0f * std::pow(1.0f / 1.02f, 50.0f), 1e-3f);

    // Explosion: away from the centre, linear falloff, nothing past the radius.
    GameObject* near = Ball("near", {3, 100, 0});
    GameObject* far = Ball("far", {7, 100, 0});
    // At 3 m out of a radius of 6 half of the strength is left, 10 * (1 - 3/6) = 5, and the ball's
    // mass is 1, so it gains 5 m/s. The centre is level with both balls, so the push has no
    // vertical part.
    near->GetComponent<Rigidbody>()->AddExplosionForce(10, {0, 100, 0}, 6, 0, ForceMode::Impulse);
    far->GetComponent<Rigidbody>()->AddExplosionForce(10, {0, 100, 0}, 6, 0, ForceMode::Impulse);
    Step();
    EXPECT_NEAR(near->GetComponent<Rigidbody>()->velocity().x, 5.0f, 1e-4f);
    EXPECT_EQ(far->GetComponent<Rigidbody>()->velocity(), Vector3(0));
}

TEST_F(PhysicsTest, BodyFramesFollowColliderOffsetsAndChildren) {
    Floor();
    // A character-like capsule whose pivot is at its feet.
    GameObject* npc = GameObject::Create("npc");
    npc->transform()->SetPosition({0, 3, 0});
    auto* rb = npc->AddComponent<Rigidbody>();
    rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    auto* cap = npc->AddComponent<CapsuleCollider>();
    // Raises the shape by 1 m so that its lower end meets the pivot. At rest the object itself
    // must then stand at y = 0, not the capsule's centre.
    cap->SetCenter({0, 1, 0});
    cap->SetRadius(0.4f);

    // A body made of a box and a sphere on a child, the sphere lowest.
    GameObject* rig = GameObject::Create("rig");
    rig->transform()->SetPosition({5, 3, 0});
    auto* rigRb = rig->AddComponent<Rigidbody>();
    rigRb->SetConstraints(RigidbodyConstraints::FreezeRotation);
    rig->AddComponent<BoxCollider>();
    auto* rigLog = rig->AddComponent<ContactLog>();
    // Has no Rigidbody of its own, so its collider becomes part of the parent's body. Its lowest
    // point is 1 + 0.5 = 1.5 m below the rig's pivot, deeper than the box's 0.5 m, which is why
    // the rig comes to rest at y = 1.5.
    GameObject* foot = GameObject::Create("foot", rig->transform());
    foot->transform()->SetLocalPosition({0, -1, 0});
    auto* footCol = foot->AddComponent<SphereCollider>();
    auto* floorLog = GameObject::Find("floor")->AddComponent<ContactLog>();

    // Checked before the first step: the link from collider to body must exist as soon as the
    // components do, including the one that leads up to a parent.
    EXPECT_EQ(cap->attachedRigidbody(), rb);
    EXPECT_EQ(footCol->attachedRigidbody(), rigRb);
    Step(150);
    EXPECT_NEAR(npc->transform()->position().y, 0.0f, 0.02f);
    EXPECT_NEAR(rig->transform()->position().y, 1.5f, 0.02f);
    EXPECT_NEAR(foot->transform()->position().y, 0.5f, 0.02f);  // the child rides along
    ASSERT_EQ(rigLog->collisions.size(), 1u);  // reported to the body's object too
    ASSERT_EQ(floorLog->collisions.size(), 2u);
    for (const Collision& c : floorLog->collisions)
        if (c.rigidbody == rigRb) {
            // The contact names the collider that really touched, the child's sphere, even though
            // the body belongs to the parent.
            EXPECT_EQ(c.collider, footCol);
        }
}

TEST_F(PhysicsTest, BouncinessAveragesBetweenTheTwoColliders) {
    struct Case {
        float ball, floor;
        float minRebound, maxRebound;  // highest point after the first bounce, dropped from 2.5 m
    };
    // The ball's centre drops 2 m, from 2.5 to 0.5, and rebounds by the square of the combined
    // bounciness. An average of 0 leaves it at 0.5, 0.5 lifts it 0.25 * 2 = 0.5 m to about 1.0,
    // and 1 brings it back to about 2.5. The ranges around these values allow for step error.
    const Case cases[] = {{0, 0, 0.5f, 0.52f}, {1, 0, 0.8f, 1.4f}, {1, 1, 2.1f, 2.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ball) + " on " + std::to_string(c.floor));
        World w;
        w.AddSystem<PhysicsWorld>();
        Floor()->GetComponent<Collider>()->SetBounciness(c.floor);
        GameObject* ball = Ball("ball", {0, 2.5f, 0});
        ball->GetComponent<Collider>()->SetBounciness(c.ball);
        auto* log = ball->AddComponent<ContactLog>();
        float peak = 0;
        for (int i = 0; i < 150; ++i) {
            w.RunFrame(kDt);
            // Heights count only from the first contact on; otherwise the drop height of 2.5 would
            // win in every case.
            if (!log->collisions.empty()) peak = std::max(peak, ball->transform()->position().y);
        }
        EXPECT_GE(peak, c.minRebound);
        EXPECT_LE(peak, c.maxRebound);
    }
}

TEST_F(PhysicsTest, RemovingThePhysicsWorldDetachesEverything) {
    GameObject* floor = Floor();
    GameObject* ball = Ball("ball", {0, 3, 0});
    Step();
    // The fixture's pointer is not used again after this call. The colliders and the body outlive
    // their system and must cope without it.
    world.RemoveSystem(physics);
    EXPECT_FALSE(floor->GetComponent<Collider>()->registered());
    EXPECT_FALSE(ball->GetComponent<Collider>()->registered());
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));
    const float y = ball->transform()->position().y;
    Step(5);
    // No solver is left to move the ball, so its height must be unchanged to the last bit.
    EXPECT_EQ(ball->transform()->position().y, y);
    // Taking objects down after their physics system has gone is part of the test.
    Destroy(ball);
    Destroy(floor);
    Step();
    EXPECT_EQ(GameObject::Find("ball"), nullptr);
}

// ------------------------------------------------------------------ queries

TEST_F(PhysicsTest, RaycastAndSphereCastReturnEveryHitInOrder) {
    Box("b1", {3, 0, 0}, {1, 1, 1});
    Box("b2", {6, 0, 0}, {1, 1, 1});
    Box("b3", {9, 0, 0}, {1, 1, 1});

    std::vector<RaycastHit> hits = Physics::RaycastAll({0, 0, 0}, {1, 0, 0});
    ASSERT_EQ(hits.size(), 3u);
    // Near faces of the 1 m boxes: 3 - 0.5, 6 - 0.5 and 9 - 0.5.
    const float rayDist[] = {2.5f, 5.5f, 8.5f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(hits[i].collider->gameObject()->name, "b" + std::to_string(i + 1));
        EXPECT_NEAR(hits[i].distance, rayDist[i], 1e-4f);
        EXPECT_NEAR(hits[i].point.x, rayDist[i], 1e-4f);
        EXPECT_NEAR(hits[i].normal.x, -1.0f, 1e-5f);
        EXPECT_EQ(hits[i].transform, hits[i].collider->transform());
    }
    RaycastHit first;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {2, 0, 0}, first));  // direction need not be unit
    EXPECT_EQ(first.collider, hits[0].collider);
    // The limit of 6 m keeps the faces at 2.5 and 5.5 and cuts off the one at 8.5.
    EXPECT_EQ(Physics::RaycastAll({0, 0, 0}, {1, 0, 0}, 6.0f).size(), 2u);
    // A ray starting inside a solid does not see it.
    hits = Physics::RaycastAll({3, 0, 0}, {1, 0, 0});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].distance, 2.5f, 1e-4f);

    // A sweep's distance is how far the sphere's centre travels, so each value is the ray's
    // distance less the radius: 2.5 - 0.5 = 2.
    hits = Physics::SphereCastAll({0, 0, 0}, 0.5f, {1, 0, 0});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_NEAR(hits[0].distance, 2.0f, 1e-4f);
    EXPECT_NEAR(hits[1].distance, 5.0f, 1e-4f);
    EXPECT_NEAR(hits[2].distance, 8.0f, 1e-4f);
    // Overlapping at the start: first, at distance 0, and the rest after it.
    hits = Physics::SphereCastAll({2.8f, 0.2f, 0}, 0.5f, {1, 0, 0});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].collider->gameObject()->name, "b1");
    EXPECT_EQ(hits[0].distance, 0.0f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-6f);
    EXPECT_NEAR(hits[1].distance, 5.5f - 2.8f - 0.5f, 1e-4f);
    EXPECT_NEAR(hits[2].distance, 8.5f - 2.8f - 0.5f, 1e-4f);
}

TEST_F(PhysicsTest, SphereSweepsMatchTheGeometry) {
    struct Case {
        const char* name;
        Vector3 origin;
        float radius;
        float expected;       // distance along +z; < 0: no hit
        Vector3 normal;       // zero: not checked
    };
    // Targets sit on z = 5. The box is 2 m, the capsule lies along x (half segment 1.5,
    // radius 0.5), the sphere has radius 1.
    auto sphere = GameObject::Create("sphere");
    // The targets are spaced 10 m apart in y, so each case below can only meet the one it is meant
    // for.
    sphere->transform()->SetPosition({0, 0, 5});
    sphere->AddComponent<SphereCollider>()->SetRadius(1);
    auto capsule = GameObject::Create("capsule");
    capsule->transform()->SetPosition({0, 10, 5});
    auto* cc = capsule->AddComponent<CapsuleCollider>();
    cc->SetDirection(0);
    cc->SetHeight(4);
    Box("box", {0, 20, 5}, {2, 2, 2});
    auto turned = Box("turned", {0, 30, 5}, {1, 1, 1});
    turned->transform()->SetRotation(Quat::Euler(0, 45, 0));
    // The last box was turned after its collider had been created, so the queries would still see
    // it unturned without this.
    Physics::SyncTransforms();
    // Worked examples. Sphere off-centre: the radii add to 1.5 and the side offset is 0.9, so the
    // centres meet sqrt(2.25 - 0.81) = 1.2 apart in z and the normal is (0.9, -1.2) / 1.5. Capsule
    // cap: 0.5 past the segment's end, sqrt(0.75² - 0.5²) = sqrt(0.3125). Box corner: 0.3 outside
    // in x and y, sqrt(0.25 - 0.18) = sqrt(0.07). Turned box: its edge stands half a diagonal,
    // sqrt(0.5), before the centre. The misses lie just beyond reach, such as 1.6 against 1.5.
    const Case cases[] = {
        {"sphere head-on", {0, 0, 0}, 0.5f, 3.5f, {0, 0, -1}},
        {"sphere off-centre", {0.9f, 0, 0}, 0.5f, 5.0f - 1.2f, {0.6f, 0, -0.8f}},
        {"sphere missed", {1.6f, 0, 0}, 0.5f, -1, {}},
        {"capsule side", {1.2f, 10, 0}, 0.25f, 4.25f, {0, 0, -1}},
        {"capsule cap", {2.0f, 10, 0}, 0.25f, 5.0f - std::sqrt(0.3125f), {}},
        {"capsule past the cap", {2.3f, 10, 0}, 0.25f, -1, {}},
        {"box face", {0.5f, 20, 0}, 0.5f, 3.5f, {0, 0, -1}},
        {"box corner", {1.3f, 21.3f, 0}, 0.5f, 4.0f - std::sqrt(0.07f), glm::normalize(Vector3(0.3f, 0.3f, -std::sqrt(0.07f)))},
        {"box edge by ray", {0, 30, 0}, 0.0f, 5.0f - std::sqrt(0.5f), {}},
        {"box missed", {1.6f, 21.6f, 0}, 0.5f, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        const bool got = c.radius > 0 ? Physics::SphereCast(c.origin, c.radius, {0, 0, 1}, hit, 100)
                                      : Physics::Raycast(c.origin, {0, 0, 1}, hit, 100);
        if (c.expected < 0) {
            EXPECT_FALSE(got);
            continue;
        }
        ASSERT_TRUE(got);
        EXPECT_NEAR(hit.distance, c.expected, 1e-4f);
        if (glm::length(c.normal) > 0) {
            // The dot product of two unit vectors above 0.9999 means less than about one degree
            // between them.
            EXPECT_GT(glm::dot(hit.normal, c.normal), 0.9999f);
        }
        // The contact point lies one radius from the centre at impact.
        const Vector3 centre = c.origin + Vector3(0, 0, hit.distance);
        EXPECT_NEAR(glm::length(centre - hit.point), c.radius, 1e-4f);
    }
}

TEST_F(PhysicsTest, LayerMasksAndTriggerSwitch) {
    Box("skipped", {0, 0, 2}, {1, 1, 1}, Layers::IgnoreRaycast);
    Box("target", {0, 0, 5}, {1, 1, 1});
    GameObject* zone = Box("zone", {0, 0, 8}, {1, 1, 1});
    zone->GetComponent<BoxCollider>()->SetTrigger(true);

    RaycastHit hit;
    // The ray passes through the first box on its way: the default mask leaves the IgnoreRaycast
    // layer out.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_EQ(hit.collider->gameObject()->name, "target");
    // A mask holds one bit per layer, so this one accepts that layer alone and the nearer box
    // becomes the hit.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, Physics::Infinity, 1 << Layers::IgnoreRaycast));
    EXPECT_EQ(hit.collider->gameObject()->name, "skipped");
    EXPECT_EQ(Physics::SphereCastAll({0, 0, 0}, 0.2f, {0, 0, 1}).size(), 2u);  // target and zone
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 2}, 0.6f).size(), 1u);            // all layers by default
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 2}, 0.6f, Physics::DefaultRaycastLayers).empty());
    // CheckSphere uses the raycast mask by default, while OverlapSphere looks at all layers; the
    // same sphere therefore gives different answers.
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 2}, 0.6f));

    // Global switch, put back by TearDown. The zone drops out of the sweep and out of the overlap
    // test alike.
    Physics::queriesHitTriggers = false;
    EXPECT_EQ(Physics::SphereCastAll({0, 0, 0}, 0.2f, {0, 0, 1}).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 8}, 0.6f).empty());
}

TEST_F(PhysicsTest, StaticCollidersFollowTheirTransformAndScale) {
    GameObject* go = GameObject::Create("s");
    go->transform()->SetPosition({0, 0, 5});
    go->transform()->SetLocalScale({2, 2, 2});
    go->AddComponent<SphereCollider>();  // radius 0.5, scaled to 1
    RaycastHit hit;
    // Position and scale were set before the collider was added, so it is created in the right
    // place and can be queried without a step: 5 - 1 = 4.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);

    go->transform()->SetPosition({0, 0, 8});
    go->transform()->SetLocalScale({1, 1, 1});
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);  // queries see the last step
    Step();
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);
    go->transform()->SetPosition({0, 0, 3});
    // Publishes the new position without advancing the simulation: 3 - 0.5 = 2.5.
    Physics::SyncTransforms();
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
}

TEST_F(PhysicsTest, BadMeshKeepsThePreviousOneAndNoWorldDoesNothing) {
    GameObject* go = GameObject::Create("m");
    auto* mc = go->AddComponent<MeshCollider>();
    // A flat square at y = 0 made of two triangles. The ray used below comes down at (0, 5) in x
    // and z, exactly on their shared diagonal, so it also shows that rays do not slip through a
    // seam.
    const std::vector<Vector3> quad = {{-1, 0, 4}, {1, 0, 4}, {1, 0, 6}, {-1, 0, 6}};
    const std::vector<uint32_t> good = {0, 1, 2, 0, 2, 3};
    // The quad has four vertices, so the valid indices are 0 to 3. The next list fails for another
    // reason: two indices do not make a whole triangle.
    const std::vector<uint32_t> outOfRange = {0, 1, 7};
    const std::vector<uint32_t> partial = {0, 1};
    const std::vector<Vector3> nan = {{0, 0, 0}, {1, 0, 0}, {0, std::nanf(""), 1}};
    EXPECT_FALSE(mc->SetMesh(quad, outOfRange));
    // A refused first mesh leaves the collider without any shape, so there is nothing to hit.
    EXPECT_FALSE(Physics::Raycast({0, 3, 5}, {0, -1, 0}));
    ASSERT_TRUE(mc->SetMesh(quad, good));
    EXPECT_FALSE(mc->SetMesh(quad, partial));
    EXPECT_FALSE(mc->SetMesh(nan, std::vector<uint32_t>{0, 1, 2}));
    // Still the two triangles of the good mesh: both refused calls left it as it was.
    EXPECT_EQ(mc->triangleCount(), 2u);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 3, 5}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-5f);
    // Garbage query input is refused, not crashed on.
    EXPECT_TRUE(Physics::SphereCastAll({0, 3, 5}, -1, {0, -1, 0}).empty());
    EXPECT_TRUE(Physics::SphereCastAll({0, std::nanf(""), 5}, 0.1f, {0, -1, 0}).empty());

    // Without a PhysicsWorld, components and queries do nothing.
    World bare;
    GameObject* lone = Ball("lone", {0, 1, 0});
    lone->AddComponent<BoxCollider>();
    bare.RunFrame(kDt);
    EXPECT_FALSE(lone->GetComponent<SphereCollider>()->registered());
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));
    // Not even gravity acts, so the height is exactly the one it was created with.
    EXPECT_EQ(lone->transform()->position().y, 1.0f);
}

// ------------------------------------------------------------------ mesh sweeps

std::vector<Vector3> Circle(const Vector3& centre, float radius, int n) {
    // Points run around a horizontal circle starting at +z. The first point is not repeated at the
    // end, so the user has to close the loop itself.
    std::vector<Vector3> pts;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * Mathf::PI * float(i) / float(n);
        pts.push_back(centre + Vector3(std::sin(a), 0, std::cos(a)) * radius);
    }
    return pts;
}

// Adds a thin closed tube, shaped like a rope laid in a ring, as a mesh collider. Its bounds cover
// the whole disc although the middle is empty, so only a test against the real triangles tells
// inside from outside.
struct TubeLoop : PhysicsTest {
    Mesh tube;
    MeshCollider* collider = nullptr;
    void SetUp() override {
        MeshGen::TubeDesc desc;
        desc.radius = 0.05f;
        desc.sides = 8;
        desc.closed = true;
        const auto pts = Circle({0, 0.5f, 0}, 3.0f, 500);
        tube = MeshGen::Tube(pts, desc);
        // A fatal failure during SetUp keeps the test body from running, so the tests can use
        // `collider` without checking it.
        ASSERT_GT(tube.TriangleCount(), 1000u);
        GameObject* go = GameObject::Create("rope");
        collider = go->AddComponent<MeshCollider>();
        ASSERT_TRUE(collider->SetMesh(tube));
    }
    // Counts in how many of the four horizontal directions a sweep meets something, at most one
    // per direction. The 10 m reach exceeds the ring's 6 m diameter, so from inside at rope height
    // it must return 4.
    int HitsAround(const Vector3& p, float radius = 0.3f) {
        const Vector3 dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
        int n = 0;
        for (const Vector3& d : dirs) n += Physics::SphereCastAll(p, radius, d, 10.0f).empty() ? 0 : 1;
        return n;
    }
};

TEST_F(TubeLoop, FourSweepsFromInsideAllHitAndFromOutsideAtMostTwo) {
    for (const Vector3& p : std::vector<Vector3>{{0, 0.5f, 0}, {2, 0.5f, 0}, {-1.5f, 0.5f, 1.5f}, {0.5f, 0.5f, -2.4f}})
        EXPECT_EQ(HitsAround(p), 4) << p.x << "," << p.z;
    for (const Vector3& p : std::vector<Vector3>{{4.5f, 0.5f, 0}, {2.5f, 0.5f, 2.5f}, {-3.2f, 0.5f, -3.2f}, {0, 0.5f, 5}})
        EXPECT_LE(HitsAround(p), 2) << p.x << "," << p.z;
    // This point lies 3.54 m from the centre, outside the ring of radius 3. The sweeps towards -x
    // and -z cross it, since at an offset of 2.5 the ring still extends to 1.66, and the other two
    // lead away.
    EXPECT_EQ(HitsAround({2.5f, 0.5f, 2.5f}), 2);

    // From the centre the sweep stops one sphere radius short of the inner wall.
    std::vector<RaycastHit> hits = Physics::SphereCastAll({0, 0.5f, 0}, 0.3f, {1, 0, 0}, 10.0f);
    // The sweep runs into many triangles, yet a collider appears once in the result, with its
    // nearest contact.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].collider, collider);
    // The expected value is 2.65. The tolerance is needed because the tube has eight flat sides
    // and is slightly thinner than 0.05 between its edges.
    EXPECT_NEAR(hits[0].distance, 3.0f - 0.05f - 0.3f, 0.01f);
    EXPECT_NEAR(hits[0].normal.x, -1.0f, 0.01f);
}

TEST_F(TubeLoop, MovedAndScaledColliderIsSweptInItsOwnFrame) {
    Transform* t = collider->transform();
    t->SetPosition({10, 0, 0});
    t->SetRotation(Quat::Euler(0, 30, 0));
    t->SetLocalScale({2, 2, 2});
    // Queries would otherwise still use the collider's original placement.
    Step();
    // Doubling the scale lifts the ring's centre to y = 1 and makes its radius 6, while the cast's
    // own radius stays in world units. That gives 2 * 2.95 - 0.3 = 5.6 m.
    std::vector<RaycastHit> hits = Physics::SphereCastAll({10, 1, 0}, 0.3f, {0, 0, 1}, 20.0f);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].distance, 2 * (3.0f - 0.05f) - 0.3f, 0.02f);
    EXPECT_EQ(HitsAround({10, 1, 0}), 4);
    // The scaled tube reaches out to 6.1 m, so a 0.3 m sphere at 6.5 m starts just clear of it.
    EXPECT_LE(HitsAround({10 + 6.5f, 1, 0}), 2);
}

TEST_F(TubeLoop, SweepsAgreeWithTheSolversConvexSweep) {
    // The same tube as a solver triangle mesh in a bare collision world.
    std::vector<btScalar> verts;
    for (const Vector3& v : tube.positions) verts.insert(verts.end(), {v.x, v.y, v.z});
    std::vector<int> idx(tube.indices.begin(), tube.indices.end());
    // Bullet keeps pointers into `verts` and `idx` instead of copying them, so both must stay
    // alive and unresized as long as the shape is in use.
    btTriangleIndexVertexArray array(int(idx.size() / 3), idx.data(), 3 * sizeof(int), int(tube.positions.size()),
                                     verts.data(), 3 * sizeof(btScalar));
    btBvhTriangleMeshShape shape(&array, true);
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btCollisionWorld cw(&dispatcher, &broadphase, &config);
    btCollisionObject obj;
    obj.setCollisionShape(&shape);
    cw.addCollisionObject(&obj);

    // The solver's cast advances conservatively and stops up to about a millimetre
    // short of the surface; on a grazing sweep that is a few millimetres of travel. So:
    // the same hits, ours exact (touching, not overlapping) and never nearer than the
    // solver's, the solver's stop within 1 mm of the same surface.
    int compared = 0, hitsSeen = 0, missesSeen = 0, within1mm = 0;
    // A fixed seed gives the same 400 sweeps on every run, so a sweep number in a failure message
    // can be reproduced.
    Random::InitState(7);
    for (int i = 0; i < 400; ++i) {
        const float radius = i % 2 ? 0.3f : 0.1f;
        const Vector3 origin(Random::Range(-5.0f, 5.0f), Random::Range(0.0f, 1.0f), Random::Range(-5.0f, 5.0f));
        const float yaw = Random::Range(0.0f, 360.0f) * Mathf::Deg2Rad;
        // Only slightly tilted, because the rope is a thin ring at y = 0.5 and steeper sweeps
        // would mostly miss it. Unit length keeps the distances in metres.
        const Vector3 dir = glm::normalize(Vector3(std::sin(yaw), Random::Range(-0.2f, 0.2f), std::cos(yaw)));
        const float maxDist = 8.0f;
        if (Physics::CheckSphere(origin, radius)) continue;  // start overlaps are ours alone (distance 0)
        std::vector<RaycastHit> ours = Physics::SphereCastAll(origin, radius, dir, maxDist);

        btSphereShape ball(radius);
        const btVector3 from(origin.x, origin.y, origin.z);
        const Vector3 end = origin + dir * maxDist;
        const btVector3 to(end.x, end.y, end.z);
        btCollisionWorld::ClosestConvexResultCallback cb(from, to);
        cw.convexSweepTest(&ball, btTransform(btQuaternion::getIdentity(), from),
                           btTransform(btQuaternion::getIdentity(), to), cb);
        ++compared;
        // Must be fatal: `ours[0]` is read below whenever the solver reports a hit.
        ASSERT_EQ(!ours.empty(), cb.hasHit()) << "sweep " << i;
        if (!cb.hasHit()) {
            ++missesSeen;
            continue;
        }
        ++hitsSeen;
        // The solver returns a fraction of the path, so 0.25 of 8 m means 2 m. Its callback keeps
        // the closest hit, which matches our first one because our hits are sorted by distance.
        const float theirs = cb.m_closestHitFraction * maxDist;
        const Vector3 atOurs = origin + dir * ours[0].distance;
        const Vector3 atTheirs = origin + dir * theirs;
        // This and the next check bracket the surface: a sphere 0.1 mm larger touches it and one
        // 0.1 mm smaller does not, so the stop is within 0.1 mm of exact contact.
        EXPECT_TRUE(Physics::CheckSphere(atOurs, radius + 1e-4f)) << "sweep " << i;
        EXPECT_FALSE(Physics::CheckSphere(atOurs, radius - 1e-4f)) << "sweep " << i;
        EXPECT_GE(ours[0].distance, theirs - 1e-4f) << "sweep " << i;
        EXPECT_TRUE(Physics::CheckSphere(atTheirs, radius + 1e-3f)) << "sweep " << i;
        EXPECT_NEAR(ours[0].distance, theirs, 5e-3f) << "sweep " << i;
        // Only recorded as a property of the test, not asserted; the limit that must hold is the 5
        // mm above.
        if (std::fabs(ours[0].distance - theirs) <= 1e-3f) ++within1mm;
    }
    RecordProperty("within_1mm_of_solver", within1mm);
    RecordProperty("hits", hitsSeen);
    // `obj` was declared after the collision world and is destroyed before it, so it has to be
    // taken out first or the world's destructor would visit a dead object.
    cw.removeCollisionObject(&obj);
    // Guards against an empty comparison: enough sweeps must survive the overlap skip, and both
    // hits and misses must be well represented among them.
    EXPECT_GT(compared, 300);
    EXPECT_GT(hitsSeen, 50);
    EXPECT_GT(missesSeen, 50);
}

}  // namespace
