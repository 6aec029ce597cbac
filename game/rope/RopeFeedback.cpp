#include "game/rope/RopeFeedback.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "game/rope/Rope_Winding.h"
#include "engine/render/ProceduralSprites.h"
#include "engine/scene/Camera.h"
#include "engine/services/Haptics.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLabel.h"

void RopeFeedback::Awake() {
    sub_ = Rope_Winding::OnRefused.Subscribe([this](const Vector3& where) { ShowRefusal(where); });
}

void RopeFeedback::OnDestroy() { Rope_Winding::OnRefused.Unsubscribe(sub_); }

void RopeFeedback::ShowRefusal(const Vector3& where) {
    Haptics::Light();
    ++shown_;
    GameObject* canvasGo = GameObject::Find("Canvas");
    auto* canvasRt = canvasGo ? canvasGo->GetComponent<RectTransform>() : nullptr;
    if (!canvasRt) return;

    // A speech bubble whose tail points at the spot, with an outlined "!" in the game's
    // own face: it reads as the game speaking, not as an error light.
    RectTransform* rt = CreateUiObject("Refused Pop", canvasRt->transform());
    // Over the HUD, under whatever may come over play meanwhile (the boss banner, the end
    // screens, the pause panel, a scene's transition): the canvas draws its children in order.
    if (GameObject* above = GameObject::Find("Boss Title"); above && above->transform()->parent() == canvasRt->transform())
        rt->transform()->SetSiblingIndex(above->transform()->GetSiblingIndex());
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->SetPivot(ProceduralSprites::kBubbleTip);
    rt->SetSizeDelta({popSize, popSize});
    auto* follow = rt->gameObject()->AddComponent<RefusedPop>();
    follow->where = {where.x, where.y + 0.1f, where.z};
    follow->LateUpdate();
    auto* group = rt->gameObject()->AddComponent<CanvasGroup>();
    group->blocksRaycasts = false;
    auto* bubble = rt->gameObject()->AddComponent<UiImage>();
    bubble->raycastTarget = false;  // feedback, never in the way of the next press
    if (SpriteRef s = Sprites::Find("Bubble")) {
        bubble->sprite = s;
    } else {  // no device to paint on: a plain disc in the bubble's colour
        bubble->color = Color(0.93f, 0.27f, 0.2f, 1);
        bubble->cornerRadius = popSize * 0.5f;
    }
    RectTransform* markRt = CreateUiObject("Mark", rt->transform());
    markRt->SetAnchors(ProceduralSprites::kBubbleBody, ProceduralSprites::kBubbleBody);
    markRt->SetAnchoredPosition({0, 0});  // a new object's position is read back against its old anchors
    markRt->SetSizeDelta({popSize * 0.7f, popSize * 0.7f});
    auto mark = [&](const char* name, Vector2 offset, Color colour) {
        RectTransform* r = CreateUiObject(name, markRt->transform());
        r->Stretch();
        r->SetAnchoredPosition(offset);
        auto* label = r->gameObject()->AddComponent<TextLabel>();
        label->SetText("!");
        label->fontSize = popSize * 0.62f;
        label->color = colour;
        label->raycastTarget = false;
        label->enableWordWrapping = false;
        return label;
    };
    // The outline: the mark in the bubble's dark ink, set round it in eight directions.
    const float o = popSize * 0.035f;
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * 3.14159265f / 4.0f;
        mark("Mark Outline", {std::cos(a) * o, std::sin(a) * o}, Color(0.16f, 0.08f, 0.1f, 1));
    }
    mark("Mark Face", {0, 0}, Color::White());

    // Pops in with a bounce, drifts up a little, and shrinks and fades away: real time,
    // so the slow motion of a new drawing does not keep it on screen.
    Transform* t = rt->transform();
    t->SetLocalScale(Vector3(0.2f));
    DOScale(t, 1.0f, 0.18f).SetEase(Ease::OutBack).SetUpdate(true);
    const float out = std::min(0.2f, popDuration * 0.5f);
    DOScale(t, 0.6f, out).SetDelay(popDuration - out).SetEase(Ease::InQuad).SetUpdate(true);
    Tween::To(group, [group] { return group->alpha(); }, [group](float a) { group->SetAlpha(a); }, 0.0f, out)
        .SetDelay(popDuration - out)
        .SetEase(Ease::InQuad)
        .SetUpdate(true);
    Tween::To(follow, [follow] { return follow->lift; }, [follow](float v) { follow->lift = v; }, popSize * 0.15f,
              popDuration)
        .SetUpdate(true);
    Ref<GameObject> pop(rt->gameObject());
    Tween::DelayedCall(
        this, popDuration, [pop] {
            if (pop) Destroy(pop.get());
        },
        true);
}

void RefusedPop::LateUpdate() {
    // Pinned to the spot on the floor, wherever the camera goes meanwhile.
    Camera* cam = Camera::main();
    auto* rt = GetComponent<RectTransform>();
    Transform* parent = transform()->parent();
    auto* parentRt = parent ? parent->gameObject()->GetComponent<RectTransform>() : nullptr;
    if (!cam || !rt || !parentRt) return;
    const Vector3 s = cam->WorldToScreenPoint(where);
    Vector2 local;
    if (!(s.z > 0) || !parentRt->ScreenPointToLocal({s.x, s.y}, local)) return;
    // A spot by the screen's edge (the ends of a rope drawn off the arena) keeps the
    // whole bubble on screen; its tail then points near the spot, not off it.
    Vector2 at = local + Vector2(0, lift);
    const Rect area = parentRt->rect();
    const Vector2 size = rt->sizeDelta(), pivot = rt->pivot();
    const float lo[2] = {area.x + pivot.x * size.x, area.y + pivot.y * size.y};
    const float hi[2] = {area.x + area.width - (1 - pivot.x) * size.x, area.y + area.height - (1 - pivot.y) * size.y};
    for (int i = 0; i < 2; ++i)
        if (lo[i] <= hi[i]) at[i] = std::clamp(at[i], lo[i], hi[i]);
    rt->SetAnchoredPosition(at);
}
