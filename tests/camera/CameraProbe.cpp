/*
 * Lets the scene tests read and set camera state without walking the component pointers
 * themselves. Missing parts give a plain answer instead of a crash: an empty list or name, false,
 * or -1 for a number.
 */
#include "tests/camera/CameraProbe.h"

#include "game/camera/Camera_Manager.h"
#include "game/camera/Npc_InCamView.h"
#include "game/camera/PanAndZoom.h"
#include "engine/core/GameObject.h"
#include "engine/vcam/VirtualCamera.h"

namespace camera_probe {

std::vector<Member> GroupMembers(const Npc_InCamView* view) {
    std::vector<Member> out;
    if (!view || !view->targetGroup) return out;
    // The members hold plain pointers, usable only while the scene keeps those transforms.
    for (const TargetGroup::Target& t : view->targetGroup->targets) out.push_back({t.target.get(), t.weight, t.radius});
    return out;
}

std::string ActiveShot() {
    for (CameraBrain* b : CameraBrain::All())
        if (VirtualCamera* v = b->ActiveVirtualCamera()) return v->gameObject()->name;
    return "";
}

bool GameplayCamLive(const Camera_Manager* manager) {
    return manager && manager->gameplayCam && manager->gameplayCam->IsLive();
}

float AmplitudeGain(const Camera_Manager* manager) {
    return manager && manager->noise ? manager->noise->amplitudeGain : -1.0f;
}

void SetFieldOfViewLimits(const PanAndZoom* zoom, float minimum, float maximum) {
    if (!zoom || !zoom->groupComposer) return;
    // The limits are not compared, so a test can set a maximum below the minimum.
    zoom->groupComposer->minimumFOV = minimum;
    zoom->groupComposer->maximumFOV = maximum;
}

float MinimumFieldOfView(const PanAndZoom* zoom) {
    return zoom && zoom->groupComposer ? zoom->groupComposer->minimumFOV : -1.0f;
}

}  // namespace camera_probe
