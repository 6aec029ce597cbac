#pragma once
// The authored values of the camera rig, read from content/Camera.json.
#include <string>

#include "engine/vcam/VirtualCamera.h"

struct CameraConfig {
    CameraBlendDefinition blend{CameraBlendDefinition::Style::EaseInOut, 1.2f};
    int defaultPriority = 10;
    int gameplayPriority = 20;
    float gameplayFieldOfView = 50;
    float groupFramingSize = 0.75f;
    GroupComposer::FramingMode framingMode = GroupComposer::FramingMode::HorizontalAndVertical;
    float frameDamping = 1.0f;
    float aimDamping = 0.6f;
    float minimumFOV = 40;
    float maximumFOV = 62;
    float frequencyGain = 1;
    NoiseSettings noise;  // empty: the engine's hand-held profile
    float perspectiveZoomSpeed = 0.5f;
};

struct CameraConfigResult {
    CameraConfig value;  // the built-in values when the file could not be read
    std::string error;
};

constexpr const char* kCameraConfigFile = "Camera.json";

CameraConfigResult ParseCameraConfig(const std::string& text, const std::string& file);
CameraConfigResult LoadCameraConfig();
