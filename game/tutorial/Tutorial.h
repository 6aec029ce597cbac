#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameObject;

// The tutorial's hint overlay and its stored completion flag. Until the tutorial level
// has been won once, every load shows the overlay; it goes when the first loop holding
// an NPC starts to shrink, or when the level fails.
class Tutorial : public Component {
public:
    std::string tutorialPrefKey;  // the stored integer 1 means completed
    Ref<GameObject> tutorialUi;   // the hint panel (authored inactive)
    Ref<GameObject> holder;       // the animated pointer (authored inactive)

    void Awake() override;
    void OnDestroy() override;

    bool IsTutorialCompleted();
    void SetTutorialCompleted();
    void EnableTutorial();
    void DisableTutorial();
};
