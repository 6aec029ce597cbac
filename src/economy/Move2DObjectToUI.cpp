/*
 * Both versions switch the object on and run the callback, if given, before SetTarget returns.
 */
#include "economy/Move2DObjectToUI.h"

#include "core/GameObject.h"

void Move2DObjectToUI::SetTarget(Vector3 target, bool, Callback onArrive) {
    gameObject()->SetActive(true);
    transform()->SetLocalPosition(target);
    if (onArrive) onArrive();
}

void Move3DObjectToUI::SetTarget(Vector3, bool, Camera*, Callback onArrive) {
    gameObject()->SetActive(true);
    if (onArrive) onArrive();
}
