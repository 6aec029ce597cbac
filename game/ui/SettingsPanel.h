#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

class GameObject;
class TextLabel;
class UiImage;
class Button;

// The sound effects, music and vibration switches. Each press flips the stored value
// and applies it at once.
class SettingsPanel : public Component {
public:
    struct Switch {
        Ref<Button> button;
        Ref<UiImage> plate;
        Ref<TextLabel> label;
    };
    Switch soundEffects, music, vibration;
    Ref<Button> backButton;
    Ref<GameObject> returnTo;  // shown again when the panel closes (the pause panel)
    Color onColor{0.2f, 0.72f, 0.4f, 1.0f};
    Color offColor{0.45f, 0.47f, 0.52f, 1.0f};

    void Awake() override;
    void OnDestroy() override;

    void Open();
    void Close();
    void Refresh();  // the switches as stored

private:
    void ToggleSoundEffects();
    void ToggleMusic();
    void ToggleVibration();
    void ShowSwitch(Switch& s, bool on);
};
