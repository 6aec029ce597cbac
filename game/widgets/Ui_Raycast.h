#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/EventSystem.h"

// Tells the drawing input whether a press falls on the interface.
class Ui_Raycast : public Component {
public:
    static inline Ref<Ui_Raycast> instance;

    Ref<GraphicRaycaster> m_Raycaster;
    Ref<EventSystem> m_EventSystem;
    PointerEventData m_PointerEventData;

    void Start() override;
    bool IsUiClicked();
};
