#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameObject;

// Picks one of the authored ground variants when a level is set up.
class EnvironmentManager : public Component {
public:
    bool randomGround = false;
    std::vector<Ref<GameObject>> ground;  // at least two when randomGround

    void InitEnvironment();
};
