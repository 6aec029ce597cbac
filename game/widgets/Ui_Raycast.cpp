/*
 * Raycasts the interface at the current mouse position; any hit counts as a click on it.
 */
#include "game/widgets/Ui_Raycast.h"

#include <vector>

#include "engine/core/Input.h"
#include "engine/core/World.h"

void Ui_Raycast::Start() {
    instance = this;
    m_EventSystem = FindObjectOfType<EventSystem>();
}

bool Ui_Raycast::IsUiClicked() {
    m_PointerEventData = PointerEventData{};
    m_PointerEventData.position = Input::mousePosition();
    // With no raycaster set, a press counts as off the interface.
    if (!m_Raycaster) return false;
    std::vector<RaycastResult> results;
    m_Raycaster->Raycast(m_PointerEventData, results);
    return !results.empty();
}
