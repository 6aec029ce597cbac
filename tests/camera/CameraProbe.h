#pragma once
// Reads and sets virtual-camera state for the scene tests.
#include <string>
#include <vector>

class Camera_Manager;
class Npc_InCamView;
class PanAndZoom;
class Transform;

namespace camera_probe {
struct Member {
    Transform* target;
    float weight;
    float radius;
};
std::vector<Member> GroupMembers(const Npc_InCamView* view);
// Name of the object of the virtual camera the brain films with ("" when none).
std::string ActiveShot();
bool GameplayCamLive(const Camera_Manager* manager);
float AmplitudeGain(const Camera_Manager* manager);
void SetFieldOfViewLimits(const PanAndZoom* zoom, float minimum, float maximum);
float MinimumFieldOfView(const PanAndZoom* zoom);
}  // namespace camera_probe
