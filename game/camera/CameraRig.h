#pragma once
// The camera part of the gameplay scene: the default and gameplay virtual cameras, the
// target group the gameplay camera frames, the brain on the real camera and the camera
// components, with the values of content/Camera.json (camera/CameraContent.h).
#include "game/camera/Camera_Manager.h"
#include "game/camera/Npc_InCamView.h"
#include "game/camera/PanAndZoom.h"

class ArenaFraming;
class GameObject;
class TargetGroup;
class VirtualCamera;

struct CameraRig {
    Camera_Manager* manager = nullptr;
    PanAndZoom* pinchZoom = nullptr;
    Npc_InCamView* inCamView = nullptr;
    VirtualCamera* defaultCam = nullptr;
    VirtualCamera* gameplayCam = nullptr;  // inactive until the NPCs are spawned
    TargetGroup* targetGroup = nullptr;
    ArenaFraming* framing = nullptr;
};

// Builds the rig; mainCamera (the object with the scene's Camera) gets the brain and
// lends its pose to both virtual cameras.
CameraRig BuildCameraRig(GameObject* mainCamera);
