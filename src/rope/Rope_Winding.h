#pragma once
#include "core/Component.h"
#include "core/Routine.h"

// The life of one rope: the loop test, the contraction and the removal. Arrives with
// the rope loop work; the fields others read are here.
class Rope_Winding : public Component {
public:
    bool isDrawingStopped = false;  // true: not a closed loop
    float medianHeight = 0;         // height of the contraction target

    // Ends in the rope's removal, onRopeDestroyEvent and a level check. Not built yet.
    Routine Shrinking();
};
