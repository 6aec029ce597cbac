#pragma once
// The interface toolkit, all of it: include this from game code.
//
//   RectTransform.h  rectangles: anchors, pivot, size, corners, screen-point tests
//   Canvas.h         overlay canvases, CanvasScaler, CanvasGroup
//   Graphic.h        Graphic base, UiImage, sprites, the draw list
//   TextLabel.h      text labels with sprite tags and links
//   Controls.h       Button, Slider (Selectable base: interactable, tint)
//   Layout.h         Horizontal/VerticalLayoutGroup, ContentSizeFitter, LayoutRebuilder
//   EventSystem.h    hit tests (GraphicRaycaster), pointer routing, handler interfaces
//   UiSystem.h       the per-frame layout and draw pass (add it to the World)
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Layout.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLabel.h"
#include "engine/ui/UiSystem.h"
