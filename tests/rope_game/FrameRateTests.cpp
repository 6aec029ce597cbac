// The simulation advances on fixed steps: a walker level left alone plays the same at
// 30, 60 and 120 frames per second, step for step.
#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/Random.h"
#include "game/npc/NpcWander.h"
#include "tests/rope_game/RopeGameFixture.h"

namespace {

struct Sample {
    uint64_t step;
    std::map<std::string, Vector3> pos;  // every NPC by name
    std::map<std::string, float> heading;
};

class FrameRateTest : public RopeGameTest {
protected:
    // The shipped level at one frame time, sampled at the given fixed-step counts.
    std::vector<Sample> Play(int level, float dt, const std::vector<uint64_t>& at) {
        NewWorld();
        Random::InitState(7);
        BuildShippedLevel(level);
        std::vector<Sample> out;
        size_t next = 0;
        for (int frame = 0; frame < 100000 && next < at.size(); ++frame) {
            world->RunFrame(dt);
            const uint64_t step = Time::fixedStepCount();
            if (step < at[next]) continue;
            Sample s{step, {}, {}};
            for (Npc* npc : FindObjectsOfType<Npc>()) {
                s.pos[npc->gameObject()->name] = npc->transform()->position();
                if (auto* w = npc->GetComponent<NpcWander>()) s.heading[npc->gameObject()->name] = w->heading;
            }
            out.push_back(s);
            ++next;
        }
        EXPECT_TRUE(contentErrors.empty()) << contentErrors.front();
        return out;
    }
};

TEST_F(FrameRateTest, WalkersLeftAloneMatchStepForStepAtAnyFrameRate) {
    // 0.5 s to 6 s of game time: past several heading changes and wall turns. The
    // counts are multiples of five steps, which every rate here reaches on a frame.
    const std::vector<uint64_t> at = {25, 100, 200, 300};
    for (int level : {23, 35, 43}) {
        const std::vector<Sample> ref = Play(level, 1.0f / 60.0f, at);
        ASSERT_EQ(ref.size(), at.size());
        ASSERT_GE(ref[0].heading.size(), 3u) << "level " << level << " has no walkers";
        for (float fps : {30.0f, 120.0f}) {
            const std::vector<Sample> got = Play(level, 1.0f / fps, at);
            ASSERT_EQ(got.size(), at.size());
            for (size_t i = 0; i < at.size(); ++i) {
                ASSERT_EQ(got[i].step, ref[i].step) << "level " << level << " at " << fps << " fps";
                float worst = 0;
                std::string who;
                for (const auto& [name, p] : ref[i].pos) {
                    auto it = got[i].pos.find(name);
                    ASSERT_NE(it, got[i].pos.end()) << name << " missing at " << fps << " fps";
                    const float d = glm::length(it->second - p);
                    if (d > worst) worst = d, who = name;
                }
                EXPECT_LT(worst, 0.001f) << "level " << level << " at " << fps << " fps, step " << ref[i].step
                                         << ": " << who << " is " << worst * 100 << " cm from where it is at 60 fps";
                for (const auto& [name, h] : ref[i].heading)
                    EXPECT_NEAR(got[i].heading.count(name) ? got[i].heading.at(name) : -1.0f, h, 1e-3f) << "level " << level << " " << name << " at " << fps;
            }
        }
    }
}

}  // namespace
