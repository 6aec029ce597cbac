#include "game/services/Utils.h"

namespace Korvane {

float Utils::ReMap(float value, float inputFrom, float inputTo, float outputFrom, float outputTo) {
    // This order of operations is the one callers' tuned sizes were made with.
    float fromSpan = value - inputFrom;
    float inputSpan = inputTo - inputFrom;
    float t = fromSpan / inputSpan;
    float scaled = t * (outputTo - outputFrom);
    return scaled + outputFrom;
}

}  // namespace Korvane
