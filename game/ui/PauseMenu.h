#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameObject;
class Transform;
class Button;
class SettingsPanel;
class LevelMap;

// The pause button's panel: resume, restart the level, settings. While it is open the
// game's time stands still and drawing is refused. Losing focus or a hidden tab opens
// it too, so a player coming back finds the game waiting.
class PauseMenu : public Component {
public:
    Ref<GameObject> panel;
    Ref<Transform> card;  // pops in on real time (the game's own time is held)
    Ref<Button> pauseButton, resumeButton, restartButton, settingsButton;
    Ref<SettingsPanel> settings;
    // The HUD's map button lives beside the pause button: this object is always active.
    Ref<Button> mapButton;
    Ref<LevelMap> map;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    void Pause();
    void Resume();
    void Restart();
    void OpenSettings();
    void OpenMap();
    bool isOpen() const;

    // Holds the game still (time scale 0, drawing refused) or lets it go on; the level
    // map uses them too. A drawing under way is dropped: nothing is spent.
    static void Freeze();
    static void Unfreeze();

private:
    int lifecycleHook_ = 0;
    bool focusLost_ = false;
};
