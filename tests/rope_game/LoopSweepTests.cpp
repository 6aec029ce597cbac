// The loop as players draw it, swept over the ways they draw it: every start angle,
// every facing of the NPCs, every gap between the ends that still closes the loop.
// Each case draws a ring with one finger position per frame, lets the real rope
// contract on the real scene and checks what was taken. What the loop held must never
// depend on where the stroke began.
#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "tests/rope_game/RopeGameFixture.h"
#include "game/npc/NpcSpawner.h"
#include "game/npc/Obstacle.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kStep = 0.25f;         // finger travel per frame, above the drawing's minDistance
constexpr float kClosingLimit = 1.49f;  // just inside the 1.5 the drawing still counts as closed

std::string Place(const std::string& templ, float x, float z, float yaw = 0) {
    std::ostringstream o;
    o << "{\"template\": \"" << templ << "\", \"position\": [" << x << ", 0, " << z << "], \"rotation\": [0, " << yaw
      << ", 0]}";
    return o.str();
}

struct SweepCase {
    std::string what;
    std::vector<std::string> npcs, obstacles;
    Vector2 centre;
    float radius;
    float startDeg;
    float gap;                       // between the first and the last recorded point
    std::set<std::string> taken;     // exactly these are captured
    bool barrelRule = false;         // the barrel goes off and nothing is captured
};

class LoopSweepTest : public RopeGameTest {
protected:
    struct Seen {
        std::set<std::string> taken;
        std::string outcome = "none";
        float recordedGap = -1;
        bool barrelUsed = false, burned = false;
        float highest = 0;  // highest rope particle over the whole life
    };

    // One finger position per frame around the circle from the start angle until the
    // recorded ends are `gap` apart, one step more, and the lift.
    Seen Play(const SweepCase& c) {
        NewWorld();
        Resources::ClearCache();
        raises.clear();
        Input::Reset();
        Seen seen;
        LoadLevel(c.npcs, c.obstacles, 1, 3, "", 0.6f);  // just past the opening transition
        if (HasFatalFailure()) return seen;
        upgrades()->ropeLength = 40;
        int dead = Game_Events::onNpcDeadEvent.Subscribe([&](Npc* n) { seen.taken.insert(n->gameObject()->name); });
        int result = Rope_Winding::OnResult.Subscribe(
            [&](const Rope_Winding& w) { seen.outcome = OutcomeName(w.result().outcome); });

        const float r = c.radius, a0 = c.startDeg * kPi / 180;
        const float arc = 2 * kPi - 2 * std::asin(std::min(1.0f, c.gap / (2 * r)));
        const float nominal = 2 * std::asin(kStep / (2 * r));
        const int m = static_cast<int>(std::ceil(arc / nominal));
        const float d = arc / static_cast<float>(m);
        auto at = [&](int i) {
            const float a = a0 + d * static_cast<float>(i);
            return Vector2(c.centre.x + r * std::cos(a), c.centre.y + r * std::sin(a));
        };
        if (OverUi(ScreenOf(at(0).x, at(0).y))) seen.outcome = "press on the interface";
        Down(at(0).x, at(0).y);
        for (int i = 1; i <= m + 1; ++i) Move(at(i).x, at(i).y);
        if (dr()->drawPoints.size() >= 2)
            seen.recordedGap = glm::distance(dr()->drawPoints.front(), dr()->drawPoints.back());
        Up(ScreenOf(at(m + 1).x, at(m + 1).y));

        for (int f = 0; f < 300 && !(Raised("onRopeDestroyEvent") > 0 && Ropes().empty()); ++f) {
            Frame();
            for (RopeComponents* rc : Ropes())
                for (const Vector3& p : rc->Rope->particlePositions()) seen.highest = std::max(seen.highest, p.y);
        }
        Game_Events::onNpcDeadEvent.Unsubscribe(dead);
        Rope_Winding::OnResult.Unsubscribe(result);
        seen.barrelUsed = !c.obstacles.empty() && gm()->npcSpawner->ObstacleList.empty();
        for (const Ref<Npc>& n : gm()->npcSpawner->npcList)
            if (n && n->isBurned) seen.burned = true;
        if (!GameObject::Find("Prisoner 1")) seen.burned = true;  // burned without a ragdoll: gone
        return seen;
    }

    static std::string Describe(const SweepCase& c, const Seen& s) {
        std::ostringstream o;
        o << c.what << " start " << c.startDeg << " gap " << c.gap << " (recorded " << s.recordedGap << "): outcome "
          << s.outcome << ", taken {";
        for (const auto& n : s.taken) o << n << ";";
        o << "}";
        if (c.barrelRule) o << (s.barrelUsed ? " barrel used" : " barrel not used") << (s.burned ? ", burned" : "");
        return o.str();
    }

    void RunAll(const std::vector<SweepCase>& cases) {
        std::vector<std::string> failures;
        for (const SweepCase& c : cases) {
            const Seen s = Play(c);
            if (HasFatalFailure()) return;
            bool ok = s.outcome != "open" && s.recordedGap <= 1.5f;
            if (c.barrelRule)
                ok = ok && s.barrelUsed && s.burned && s.taken.empty();
            else
                ok = ok && s.taken == c.taken;
            ok = ok && s.highest < 1.2f;  // settled on the floor, never thrown
            if (!ok) failures.push_back(Describe(c, s) + ", highest " + std::to_string(s.highest));
        }
        std::string list;
        for (size_t i = 0; i < failures.size() && i < 25; ++i) list += "\n  " + failures[i];
        EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases.size() << " loops went wrong:" << list;
    }
};
}  // namespace

TEST_F(LoopSweepTest, OnePrisonerIsTakenFromEveryStartFacingAndClosingGap) {
    std::vector<SweepCase> cases;
    for (float yaw : {0.0f, 100.0f, 190.0f})
        for (float gap : {0.0f, 0.7f, kClosingLimit})
            for (int deg = 0; deg < 360; deg += 15)
                cases.push_back({"one prisoner facing " + std::to_string(int(yaw)),
                                 {Place("Prisoner", 0, 2, yaw), Place("Prisoner", -3.5f, -5)},
                                 {},
                                 {0, 2},
                                 1.6f,
                                 float(deg),
                                 gap,
                                 {"Prisoner 1"}});
    RunAll(cases);
}

TEST_F(LoopSweepTest, TwoPrisonersCloseTogetherAreBothTakenFromEveryStart) {
    std::vector<SweepCase> cases;
    for (float apart : {1.2f, 1.4f, 1.6f})
        for (int deg = 0; deg < 360; deg += 10)
            cases.push_back({"two prisoners " + std::to_string(apart) + " apart",
                             {Place("Prisoner", -apart / 2, 3, 30), Place("Prisoner", apart / 2, 3, 200),
                              Place("Prisoner", -3.5f, -5)},  // far off: the camera frames the loop clear of the HUD
                             {},
                             {0, 3},
                             apart / 2 + 1.5f,
                             float(deg),
                             0.5f,
                             {"Prisoner 1", "Prisoner 2"}});
    RunAll(cases);
}

TEST_F(LoopSweepTest, TheFirstLevelsTriangleIsTakenWholeFromEveryStart) {
    std::vector<SweepCase> cases;
    for (int deg = 0; deg < 360; deg += 15)
        cases.push_back({"level 0 triangle",
                         {Place("Prisoner", -2.5f, 4, 210), Place("Prisoner", 0, 0.8f, 190), Place("Prisoner", 2.5f, 4, 210)},
                         {},
                         {0, 2.93f},
                         3.6f,
                         float(deg),
                         0.5f,
                         {"Prisoner 1", "Prisoner 2", "Prisoner 3"}});
    RunAll(cases);
}

TEST_F(LoopSweepTest, APrisonerAndABarrelInOneLoopAlwaysFollowTheBarrelsRule) {
    std::vector<SweepCase> cases;
    for (int deg = 0; deg < 360; deg += 15) {
        SweepCase c{"prisoner and barrel", {Place("Prisoner", 0.8f, 3, 0), Place("Prisoner", -3.5f, -5)},
                    {Place("Barrel", -0.8f, 3)}, {0, 3}, 2.4f,
                    float(deg), 0.5f, {}};
        c.barrelRule = true;
        cases.push_back(c);
    }
    RunAll(cases);
}

TEST_F(LoopSweepTest, AnNpcJustOutsideTheLoopIsNeverTaken) {
    std::vector<SweepCase> cases;
    for (int deg = 0; deg < 360; deg += 30)
        for (float yaw : {0.0f, 135.0f})
            cases.push_back({"prisoner just outside",
                             {Place("Prisoner", 0, 2, yaw), Place("Prisoner", 2.35f, 2, yaw)},
                             {},
                             {0, 2},
                             1.6f,
                             float(deg),
                             0.5f,
                             {"Prisoner 1"}});
    RunAll(cases);
}
