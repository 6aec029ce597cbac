/*
 * Turns scene state into camera matrices and converts points between pixels and the world. Enabled
 * cameras and lights add themselves to two static lists, which the main() lookups search. The
 * matrices are rebuilt from the transform and the screen size on each call, so they follow changes
 * at once. The point conversions all build on these two matrices.
 */
#include "engine/scene/Camera.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"

namespace {
std::vector<Camera*>& Cameras() {
    static std::vector<Camera*> v;
    return v;
}
std::vector<Light*>& Lights() {
    static std::vector<Light*> v;
    return v;
}
}  // namespace

// A tagged camera wins at once. Otherwise the greatest depth wins, and the strict comparison gives
// a tie to the camera enabled first: depths 0, 2, 2 pick the second.
Camera* Camera::main() {
    Camera* best = nullptr;
    for (Camera* c : Cameras()) {
        if (!c->isActiveAndEnabled()) continue;
        if (c->gameObject()->CompareTag("MainCamera")) return c;
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

void Camera::OnEnable() { Cameras().push_back(this); }
void Camera::OnDisable() {
    auto& v = Cameras();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

float Camera::aspect() const { return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()); }

Matrix4 Camera::viewMatrix() const {
    // Left-handed world (+z forward): look along the transform's forward.
    const Transform* t = transform();
    Vector3 eye = t->position();
    return glm::lookAtLH(eye, eye + t->forward(), t->up());
}

Matrix4 Camera::projectionMatrix() const {
    return glm::perspectiveLH_NO(fieldOfView * Mathf::Deg2Rad, aspect(), nearClipPlane, farClipPlane);
}

Ray Camera::ScreenPointToRay(const Vector2& s) const {
    // Pixels map to -1..1: on an 800 pixel wide screen, x = 600 gives 0.5.
    float nx = 2.0f * s.x / static_cast<float>(Screen::width()) - 1.0f;
    float ny = 2.0f * s.y / static_cast<float>(Screen::height()) - 1.0f;
    Matrix4 inv = glm::inverse(projectionMatrix() * viewMatrix());
    // The near and far planes sit at z -1 and 1, matching the _NO projection.
    Vector4 a = inv * Vector4(nx, ny, -1.0f, 1.0f);
    Vector4 b = inv * Vector4(nx, ny, 1.0f, 1.0f);
    Vector3 pa = Vector3(a) / a.w, pb = Vector3(b) / b.w;
    Ray r;
    r.origin = transform()->position();
    r.direction = Vec3::Normalized(pb - pa);
    return r;
}

Vector3 Camera::WorldToScreenPoint(const Vector3& w) const {
    Vector4 clip = projectionMatrix() * viewMatrix() * Vector4(w, 1.0f);
    Vector3 local = transform()->InverseTransformDirection(w - transform()->position());
    // A point in the camera's own plane has w near 0, so the division is skipped and only the
    // depth is meaningful.
    if (std::fabs(clip.w) < 1e-8f) return {0, 0, local.z};
    Vector3 ndc = Vector3(clip) / clip.w;
    return {(ndc.x * 0.5f + 0.5f) * static_cast<float>(Screen::width()),
            (ndc.y * 0.5f + 0.5f) * static_cast<float>(Screen::height()), local.z};
}

Vector3 Camera::WorldToViewportPoint(const Vector3& w) const {
    Vector3 s = WorldToScreenPoint(w);
    return {s.x / static_cast<float>(Screen::width()), s.y / static_cast<float>(Screen::height()), s.z};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const {
    Ray r = ScreenPointToRay({s.x, s.y});
    // z is the distance along the camera's forward axis, not along the ray.
    float cosA = glm::dot(r.direction, transform()->forward());
    // Keeps the division finite for rays nearly perpendicular to forward.
    if (cosA < 1e-6f) cosA = 1e-6f;
    return r.origin + r.direction * (s.z / cosA);
}

Light* Light::main() {
    for (Light* l : Lights())
        if (l->isActiveAndEnabled()) return l;
    return nullptr;
}
void Light::OnEnable() { Lights().push_back(this); }
void Light::OnDisable() {
    auto& v = Lights();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}
