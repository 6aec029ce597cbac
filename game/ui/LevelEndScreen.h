#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class GameObject;
class Transform;
class RectTransform;
class TextLabel;
class CanvasGroup;
class UiImage;
namespace Korvane {
class ScrollingUVs;
}

namespace Korvane {

// Common references and actions of the end screens.
class LevelEndScreenBase : public Component {
public:
    // Common References
    Ref<GameObject> _confetti;
    bool isWinScreen = false;
    Ref<TextLabel> headerText;
    Ref<Transform> interactionButton;
    Ref<RectTransform> moneyEarnedTransform;
    Ref<TextLabel> moneyEarnedText;

    // Activates the screen's own object. levelNumber 0 is the tutorial.
    virtual void ShowEndScreen(int levelNumber, double coinsEarned);
    void ShowConfetti();
    void PlayHaptics(bool isSuccess);
};

// The win or lose screen, with its entrance as one tween sequence.
class GenericEndScreen : public LevelEndScreenBase {
public:
    // Layout References
    Ref<CanvasGroup> _rootCanvasGroup;
    Ref<RectTransform> _banner;
    Ref<CanvasGroup> _bannerCanvasGroup;
    Ref<Transform> _scaleContainer;
    Ref<UiImage> _glow;
    Ref<Korvane::ScrollingUVs> _scrollingShine;
    Ref<CanvasGroup> _moneyEarnedCanvasGroup;

    void ShowEndScreen(int levelNumber, double coinsEarned) override;

private:
    void AnimateBanner(int levelNumber, double coinsEarned);
};

// The coin amount as the coin line shows it: a whole number as plain digits.
std::string CoinsText(double coins);

}  // namespace Korvane
