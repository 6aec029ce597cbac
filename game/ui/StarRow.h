#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class UiImage;

// One to three stars: lit ones in `on`, the rest in `off`.
class StarRow : public Component {
public:
    std::vector<Ref<UiImage>> stars;
    Color on{1.0f, 0.82f, 0.2f, 1.0f};
    Color off{1.0f, 1.0f, 1.0f, 0.22f};

    void Show(int lit);
    int shown() const { return shown_; }

private:
    int shown_ = 0;
};
