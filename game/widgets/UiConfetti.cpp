/*
 * Builds the paper pieces on the first enable and reuses them for later bursts. OnEnable gives
 * each piece a new position, velocity, spin and life; Update then moves the active ones and
 * switches each off when its life ends. playing_ links the two and turns false once a pass finds
 * no live piece.
 */
#include "game/widgets/UiConfetti.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace Korvane {

void UiConfetti::OnEnable() {
    if (colors.empty())
        colors = {Color(1.0f, 0.84f, 0.29f, 1), Color(0.25f, 0.73f, 0.31f, 1), Color(0.18f, 0.49f, 0.96f, 1),
                  Color(0.94f, 0.33f, 0.47f, 1), Color(1, 1, 1, 1)};
    // Built once, so changing count or colors after the first enable has no effect on the pieces.
    if (pieces_.empty()) {
        for (int i = 0; i < count; ++i) {
            RectTransform* rt = CreateUiObject("Confetti Piece", transform());
            auto* img = rt->gameObject()->AddComponent<UiImage>();
            img->raycastTarget = false;
            // Colours repeat in order: with five of them, piece 7 takes index 2. The default list
            // above keeps the divisor from being zero.
            img->color = colors[static_cast<size_t>(i) % colors.size()];
            Piece piece;
            piece.rt = rt;
            pieces_.push_back(piece);
        }
    }
    for (Piece& p : pieces_) {
        // Bursts out of the banner in every upward direction, then flutters down over it.
        const float a = glm::radians(Random::Range(20.0f, 160.0f));
        const float s = Random::Range(speedMin, speedMax);
        p.pos = {Random::Range(-420.0f, 420.0f), Random::Range(150.0f, 350.0f)};
        p.vel = {std::cos(a) * s, std::sin(a) * s};
        p.spin = Random::Range(-720.0f, 720.0f);
        p.angle = Random::Range(0.0f, 360.0f);
        p.age = 0;
        // With the default lifetime of 3.2 a piece lives 2.24 to 3.2 seconds, so they do not all
        // vanish together.
        p.life = lifetime * Random::Range(0.7f, 1.0f);
        if (p.rt) {
            p.rt->SetSizeDelta({Random::Range(18.0f, 30.0f), Random::Range(30.0f, 46.0f)});
            p.rt->gameObject()->SetActive(true);
        }
    }
    playing_ = true;
}

void UiConfetti::Update() {
    if (!playing_) return;
    const float dt = Time::deltaTime();
    bool any = false;
    for (Piece& p : pieces_) {
        if (!p.rt || !p.rt->gameObject()->activeSelf()) continue;
        p.age += dt;
        if (p.age >= p.life) {
            p.rt->gameObject()->SetActive(false);
            continue;
        }
        any = true;
        p.vel.y -= gravity * dt;
        // The exponential makes the slowdown independent of frame rate. Against the default
        // gravity the fall settles near 900 / 2.2, about 409 units a second.
        p.vel *= std::exp(-2.2f * dt);  // paper drag: they flutter rather than drop
        // A sideways sway of up to 60 units a second, added to the position directly so that drag
        // does not damp it.
        p.pos.x += std::sin(p.angle * 0.05f) * 60.0f * dt;
        p.pos += p.vel * dt;
        p.angle += p.spin * dt;
        p.rt->SetAnchoredPosition(p.pos);
        // A flat piece tumbling: its width swings as it turns over.
        const float flip = std::fabs(std::cos(glm::radians(p.angle * 1.7f)));
        p.rt->transform()->SetLocalEulerAngles({0, 0, p.angle});
        p.rt->transform()->SetLocalScale(Vector3(0.25f + 0.75f * flip, 1, 1));
        // Opaque for the first two thirds of its life, then a linear fade: at five sixths alpha is
        // 0.5.
        if (auto* img = p.rt->GetComponent<UiImage>()) img->color.a = std::min(1.0f, 3.0f * (1.0f - p.age / p.life));
    }
    playing_ = any;
}

}  // namespace Korvane
