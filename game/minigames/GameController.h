#pragma once
#include <map>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class CanvasGroup;
class GameObject;
class ParticleSystem;
class UiImage;

namespace Korvane::Pelmora {

class HandleTrigger;

// The sorting game's scene controller: progress bar, completion panel, level counter
// (stored as "level") and the tutorial hint.
class GameController : public Component {
public:
    static Ref<GameController> Instance;  // the live scene's controller, set in Awake

    Ref<CanvasGroup> LevelCompleted;  // hidden (alpha 0, no hits) until completion
    Ref<ParticleSystem> Confetti;
    Ref<UiImage> ProgressBarMask;
    Ref<CanvasGroup> TutorialGroup;
    Ref<GameObject> TutorialTrailObject;
    std::map<int, Ref<HandleTrigger>> Triggers;  // zones by their layer mask
    int ColorToSortCount = 0;
    int _currentLevel = 0;
    int _totalTargets = 0;
    int _targetDetected = 0;

    // Frame pacing, the tall-screen view, and the shared state the zones and spawners
    // read in their first frame (all Awakes of a scene run before any Start).
    void Awake() override;

    void GameStarted();    // the player's first move: hides the hint, stores "tut"
    void TargetAdded();    // one more target spawned
    void TargetDetected(); // one more target sorted; completes the level when all are
    void ReloadScene();    // the same scene again, at the end of this frame
    void LoadNextLevel();  // stores level + 1 and reloads
};

}  // namespace Korvane::Pelmora
