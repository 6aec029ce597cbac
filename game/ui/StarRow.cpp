/*
 * Lights the first stars of a row, clamping the count: with three, 5 lights all, -1 none.
 */
#include "game/ui/StarRow.h"

#include <algorithm>

#include "engine/ui/Graphic.h"

void StarRow::Show(int lit) {
    shown_ = std::clamp(lit, 0, static_cast<int>(stars.size()));
    for (size_t i = 0; i < stars.size(); ++i)
        if (UiImage* img = stars[i].get()) img->color = static_cast<int>(i) < shown_ ? on : off;
}
