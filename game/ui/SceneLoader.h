#pragma once
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

class GameObject;
class Transform;
class UiImage;
class TextLabel;
struct AsyncOperation;

namespace Korvane {

// Loads a scene in the background behind a loading display. One lives across scene
// loads; a later one removes itself.
class SceneLoader : public Component {
public:
    static inline Ref<SceneLoader> Instance;

    bool _showProgress = true;  // bar and percentage; false: the turning circle
    // Loading UI
    Ref<GameObject> _loadingGroup;
    Ref<GameObject> _loadingCircle;
    Ref<Transform> _progressCircle;
    Ref<GameObject> _loadingBar;
    Ref<UiImage> _progressBar;
    Ref<TextLabel> _progressText;

    // The platform's background loading priority: low while a load runs.
    static inline bool backgroundLoadingPriorityLow = false;

    void Awake() override;
    void LoadScene(int sceneIndex);
    // The load in flight, null when none (for tests and the state dump).
    std::shared_ptr<AsyncOperation> currentOperation() const { return operation_; }

private:
    Routine LoadingSequence(int sceneIndex);
    std::shared_ptr<AsyncOperation> operation_;
};

// "Loading 45%" for a progress of 0.457 (truncated, not rounded).
std::string LoadingText(float progress);

}  // namespace Korvane
