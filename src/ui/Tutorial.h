#pragma once
#include <string>

#include "core/Component.h"

// The tutorial's stored completion flag. The hint overlay arrives with the tutorial
// work.
class Tutorial : public Component {
public:
    std::string tutorialPrefKey;  // the stored integer 1 means completed

    bool IsTutorialCompleted();
    void SetTutorialCompleted();
};
