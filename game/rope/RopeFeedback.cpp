#include "game/rope/RopeFeedback.h"

#include "engine/core/GameObject.h"
#include "game/rope/Rope_Winding.h"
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

    RectTransform* rt = CreateUiObject("Refused Pop", canvasRt->transform());
    rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rt->SetSizeDelta({popSize, popSize});
    auto* follow = rt->gameObject()->AddComponent<RefusedPop>();
    follow->where = {where.x, where.y + 0.8f, where.z};
    follow->LateUpdate();
    auto* disc = rt->gameObject()->AddComponent<UiImage>();
    disc->color = Color(0.92f, 0.22f, 0.18f, 0.95f);
    disc->cornerRadius = popSize * 0.5f;
    disc->raycastTarget = false;  // feedback, never in the way of the next press
    RectTransform* labelRt = CreateUiObject("Mark", rt->transform());
    labelRt->Stretch();
    auto* label = labelRt->gameObject()->AddComponent<TextLabel>();
    label->SetText("!");
    label->fontSize = popSize * 0.75f;
    label->color = Color::White();
    label->raycastTarget = false;

    // Pops in, holds, shrinks away: real time, so the slow motion of a new drawing
    // does not keep it on screen.
    Transform* t = rt->transform();
    t->SetLocalScale(Vector3(0.2f));
    DOScale(t, 1.0f, 0.15f).SetEase(Ease::OutBack).SetUpdate(true);
    DOScale(t, 0.0f, 0.2f).SetDelay(popDuration - 0.2f).SetUpdate(true);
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
    if (s.z > 0 && parentRt->ScreenPointToLocal({s.x, s.y}, local)) rt->SetAnchoredPosition(local);
}
