#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class TextLabel;
class Button;

// Shows content that cannot be loaded, with a button that reads it again.
class ContentErrorPanel : public Component {
public:
    Ref<TextLabel> messageText;
    Ref<Button> retryButton;

    void Awake() override;
    void OnDestroy() override;
    void Show(const std::string& line);
    void Retry();
};
