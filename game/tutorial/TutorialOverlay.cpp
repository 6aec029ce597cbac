/*
 * Reads the tutorial's values from JSON and builds from them the hint panel on the canvas and the
 * moving pointer in the world. LoadTutorialConfig fetches the text, ParseTutorialConfig checks it,
 * and BuildTutorialOverlay turns the result into objects. An error in reading or parsing is logged
 * and leaves the default values, so the overlay is built all the same.
 */
#include "game/tutorial/TutorialOverlay.h"

#include <memory>

#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "game/core/ContentReader.h"
#include "engine/render/Mesh.h"
#include "engine/scene/Renderers.h"
#include "engine/services/Log.h"
#include "game/tutorial/Tutorial.h"
#include "game/tutorial/infinityTut.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/TextLabel.h"

using nlohmann::json;

// Fields are read into c, which becomes the result only if the reader holds no error at the end.
// One bad field therefore gives the defaults throughout, never a mix of file and default values.
TutorialConfigResult ParseTutorialConfig(const std::string& text, const std::string& file) {
    TutorialConfigResult out;
    TutorialConfig c;
    ContentReader r(text, file);
    if (r.ok() && r.ExpectObject(r.root(), "", {"hint", "pointer"})) {
        const json* h = r.Member(r.root(), "", "hint", true);
        if (h && r.ExpectObject(*h, "hint", {"text", "fontSize", "positionY", "textColor", "panelColor"})) {
            c.hint.text = r.String(*h, "hint", "text", std::nullopt, false);
            c.hint.fontSize = r.Float(*h, "hint", "fontSize", std::nullopt, 8, 300);
            c.hint.positionY = r.Float(*h, "hint", "positionY", std::nullopt, -1920, 0);
            c.hint.textColor = r.Colour(*h, "hint", "textColor", std::nullopt);
            c.hint.panelColor = r.Colour(*h, "hint", "panelColor", std::nullopt);
        }
        const json* p = r.Member(r.root(), "", "pointer", true);
        if (p && r.ExpectObject(*p, "pointer",
                                {"position", "rotation", "speed", "xScale", "yScale", "size", "color", "trail"})) {
            auto& v = c.pointer;
            v.position = r.Vec3(*p, "pointer", "position", std::nullopt);
            v.rotation = r.Vec3(*p, "pointer", "rotation", std::nullopt);
            // A negative speed is accepted and runs the figure in the opposite direction.
            v.speed = r.Float(*p, "pointer", "speed", std::nullopt, -100, 100);
            v.xScale = r.Float(*p, "pointer", "xScale", std::nullopt, 0, 100);
            v.yScale = r.Float(*p, "pointer", "yScale", std::nullopt, 0, 100);
            v.size = r.Float(*p, "pointer", "size", std::nullopt, 0.01, 10);
            v.color = r.Colour(*p, "pointer", "color", std::nullopt);
            const json* t = r.Member(*p, "pointer", "trail", true);
            if (t && r.ExpectObject(*t, "pointer.trail",
                                    {"time", "startWidth", "endWidth", "startColor", "endColor"})) {
                v.trailTime = r.Float(*t, "pointer.trail", "time", std::nullopt, 0, 10);
                v.trailStartWidth = r.Float(*t, "pointer.trail", "startWidth", std::nullopt, 0, 10);
                v.trailEndWidth = r.Float(*t, "pointer.trail", "endWidth", std::nullopt, 0, 10);
                v.trailStartColor = r.Colour(*t, "pointer.trail", "startColor", std::nullopt);
                v.trailEndColor = r.Colour(*t, "pointer.trail", "endColor", std::nullopt);
            }
        }
    }
    out.error = r.error();
    if (out.error.empty()) out.value = c;
    return out;
}

TutorialConfigResult LoadTutorialConfig() {
    auto text = Resources::ReadText(kTutorialConfigFile);
    // Returns default values beside the error, so the caller can use value without asking which
    // stage failed.
    if (!text) return {TutorialConfig{}, text.error};
    return ParseTutorialConfig(*text.text, text.path);
}

void BuildTutorialOverlay(Tutorial* tutorial, Transform* canvas) {
    TutorialConfigResult loaded = LoadTutorialConfig();
    if (!loaded.error.empty()) Log::Error(loaded.error + " (using the built-in tutorial values)");
    const TutorialConfig& c = loaded.value;

    RectTransform* panel = CreateUiObject("Tutorial Hint", canvas);
    // Both anchors are the same point, the middle of the top edge, so the size below is the
    // panel's full size and not an addition to a stretched one. The default positionY of -440
    // places it 440 units down from that edge.
    panel->SetAnchors({0.5f, 1.0f}, {0.5f, 1.0f});
    panel->SetAnchoredPosition({0, c.hint.positionY});
    panel->SetSizeDelta({960, 150});
    auto* back = panel->gameObject()->AddComponent<UiImage>();
    back->color = c.hint.panelColor;
    back->cornerRadius = 40;
    back->raycastTarget = false;  // a hint, not a wall: presses reach the arena
    RectTransform* textRt = CreateUiObject("Tutorial Hint Text", panel->transform());
    textRt->Stretch();
    auto* label = textRt->gameObject()->AddComponent<TextLabel>();
    label->SetText(c.hint.text);
    label->fontSize = c.hint.fontSize;
    label->color = c.hint.textColor;
    // The label stretches over the whole panel, so it has to let presses through as well.
    label->raycastTarget = false;
    panel->gameObject()->SetActive(false);

    const auto& p = c.pointer;
    // The holder carries the position and rotation and its child does the moving. infinityTut
    // writes only the child's local position, so the figure lies in the holder's tilted plane; on
    // a single object the rotation would not turn the path.
    GameObject* holder = GameObject::Create("Tutorial Pointer");
    holder->transform()->SetPosition(p.position);
    holder->transform()->SetEulerAngles(p.rotation);
    GameObject* pointer = GameObject::Create("Tutorial Hand", holder->transform());
    auto* mr = pointer->AddComponent<MeshRenderer>();
    // The size is halved for the sphere, so the default 0.35 passes 0.175.
    mr->SetMesh(std::make_shared<Mesh>(MeshGen::Sphere(p.size * 0.5f, 16, 10)));
    mr->material.SetMainColor(p.color);
    auto* trail = pointer->AddComponent<TrailRenderer>();
    trail->time = p.trailTime;
    trail->startWidth = p.trailStartWidth;
    trail->endWidth = p.trailEndWidth;
    trail->startColor = p.trailStartColor;
    trail->endColor = p.trailEndColor;
    auto* figure = pointer->AddComponent<infinityTut>();
    figure->speed = p.speed;
    figure->xScale = p.xScale;
    figure->yScale = p.yScale;
    figure->tr = trail;
    // Hides the child and its trail too, since they sit under the holder.
    holder->SetActive(false);

    // The handover has to come before Tutorial::Awake, whose EnableTutorial skips empty refs and
    // would then show nothing. Without a tutorial both objects are still built and left hidden.
    if (tutorial) {
        tutorial->tutorialUi = panel->gameObject();
        tutorial->holder = holder;
    }
}
