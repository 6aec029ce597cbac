#pragma once
// World conventions: metres, seconds, degrees in the public API; +x right, +y up,
// +z forward (left-handed). Yaw turns +z towards +x. Euler (x, y, z) applies roll (z),
// then pitch (x), then yaw (y).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <cmath>

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static Color Lerp(const Color& a, const Color& b, float t);
    // "#RRGGBB" or "#RRGGBBAA"; returns fallback on malformed text.
    static Color FromHex(const char* hex);  // white on malformed text
    static Color FromHex(const char* hex, Color fallback);
    bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    static constexpr Color Red() { return {1, 0, 0, 1}; }
};

namespace Mathf {
inline constexpr float PI = 3.14159265358979323846f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
inline constexpr float Epsilon = 1.17549435e-38f;
float Clamp(float v, float lo, float hi);
float Clamp01(float v);
int Clamp(int v, int lo, int hi);
float Lerp(float a, float b, float t);           // t clamped to [0, 1]
float LerpUnclamped(float a, float b, float t);
float InverseLerp(float a, float b, float v);   // clamped
float MoveTowards(float current, float target, float maxDelta);
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime);
bool Approximately(float a, float b);
float Repeat(float t, float length);            // t mod length, in [0, length)
float DeltaAngle(float current, float target);  // shortest signed difference, degrees
float PerlinNoise(float x, float y);            // in [0, 1], smooth, repeatable
float Sign(float v);                            // 1 for v >= 0, else -1
}  // namespace Mathf

namespace Vec3 {
inline const Vector3 zero{0, 0, 0}, one{1, 1, 1}, up{0, 1, 0}, down{0, -1, 0};
inline const Vector3 forward{0, 0, 1}, back{0, 0, -1}, right{1, 0, 0}, left{-1, 0, 0};
float Distance(const Vector3& a, const Vector3& b);
float Magnitude(const Vector3& v);
Vector3 Normalized(const Vector3& v);            // zero stays zero
Vector3 Lerp(const Vector3& a, const Vector3& b, float t);  // clamped t
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);
// Turns the direction of a towards b by t of the angle between them; the length is
// interpolated linearly. t is clamped to [0, 1].
Vector3 Slerp(const Vector3& a, const Vector3& b, float t);
float Angle(const Vector3& a, const Vector3& b); // degrees in [0, 180]
Vector3 ClampMagnitude(const Vector3& v, float maxLength);
}  // namespace Vec3

namespace Quat {
Quaternion Identity();
// Rotation from Euler degrees, applied z, then x, then y.
Quaternion Euler(const Vector3& degrees);
Quaternion Euler(float x, float y, float z);
// Euler degrees of a rotation, each component in [0, 360).
Vector3 ToEuler(const Quaternion& q);
Quaternion AngleAxis(float degrees, const Vector3& axis);
// Rotation whose forward (+z) is `forward` and whose up is as close to `up` as possible.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3(0, 1, 0));
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees);
float Angle(const Quaternion& a, const Quaternion& b);
}  // namespace Quat

// A ray and a plane: shared by cameras (screen points) and physics queries.
struct Ray {
    Vector3 origin{0, 0, 0};
    Vector3 direction{0, 0, 1};  // normalised
    Vector3 GetPoint(float d) const { return origin + direction * d; }
};

// Infinite plane: dot(normal, p) + distance = 0.
struct Plane {
    Vector3 normal{0, 1, 0};
    float distance = 0;
    Plane() = default;
    Plane(const Vector3& inNormal, const Vector3& inPoint);
    // True with `enter` the ray distance when the ray meets the plane in front of it.
    bool Raycast(const Ray& ray, float& enter) const;
    float GetDistanceToPoint(const Vector3& p) const;
};
