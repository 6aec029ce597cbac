// The running game as the lower folders reach it: whichever GameManager the scene holds,
// never one that has gone.
#include "game/core/GameContext.h"
#include "tests/game/GameFixture.h"

namespace {

class GameContextTest : public GameFixture {};

TEST_F(GameContextTest, IsTheScenesGameManagerThroughAReloadAndNoneOnceTheWorldGoes) {
    EXPECT_EQ(GameContext::Current(), nullptr) << "no scene, no game";
    CompleteTutorial();
    LoadAndStart();
    GameManager* first = gm();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GameContext::Current(), static_cast<GameContext*>(first));

    // A restart reloads the scene: the old manager goes, the new one takes its place.
    gm()->RestartLevel();
    for (int i = 0; i < 600 && gm() == first; ++i) Frame();
    GameManager* second = gm();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first) << "the restart reloaded the scene";
    Frame(5);
    EXPECT_EQ(GameContext::Current(), static_cast<GameContext*>(second));

    // What the drawing and the shop read is the manager's own state.
    second->paused = true;
    EXPECT_TRUE(GameContext::Current()->IsPaused());
    second->paused = false;
    second->allowRopeDraw = false;
    EXPECT_FALSE(GameContext::Current()->IsRopeDrawAllowed());
    GameContext::Current()->SetRopeDrawAllowed(true);
    EXPECT_TRUE(second->allowRopeDraw);

    NewWorld();
    EXPECT_EQ(GameContext::Current(), nullptr) << "a destroyed manager is never handed out";
}

}  // namespace
