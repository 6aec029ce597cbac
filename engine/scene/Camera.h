#pragma once
// A perspective camera component and the screen <-> world conversions. Screen points
// are pixels with the origin at the bottom-left, z = distance along the view direction.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

class Camera : public Component {
public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    Color backgroundColor{0.42f, 0.70f, 0.93f, 1.0f};
    bool depthTextureMode = false;  // the outline pass needs a depth texture
    int depth = 0;                  // higher renders later; the highest is Camera::main

    // The enabled camera tagged "MainCamera", else the first enabled camera, else null.
    static Camera* main();

    void OnEnable() override;
    void OnDisable() override;

    float aspect() const;  // from the screen size
    Matrix4 viewMatrix() const;
    Matrix4 projectionMatrix() const;

    Ray ScreenPointToRay(const Vector2& screen) const;
    Vector3 WorldToScreenPoint(const Vector3& world) const;  // z: depth in front of camera
    Vector3 ScreenToWorldPoint(const Vector3& screen) const; // z: distance from the camera
    Vector3 WorldToViewportPoint(const Vector3& world) const; // x, y in [0, 1] on screen
};

// The scene's directional light and ambient colour, read by the renderer.
class Light : public Component {
public:
    Color color{1, 0.97f, 0.92f, 1};
    float intensity = 1.0f;
    Color ambient{0.55f, 0.58f, 0.65f, 1};
    static Light* main();
    void OnEnable() override;
    void OnDisable() override;
};
