#pragma once

namespace Korvane {

class Utils {
public:
    // Maps value from [inputFrom, inputTo] onto [outputFrom, outputTo], linearly and
    // without clamping. inputFrom == inputTo divides by zero; callers keep them apart.
    static float ReMap(float value, float inputFrom, float inputTo, float outputFrom, float outputTo);
};

}  // namespace Korvane
