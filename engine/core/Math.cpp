/*
 * Scalar, vector, rotation, colour and plane arithmetic behind the header's declarations. Nothing
 * here keeps state between calls, so functions can be called in any order; SmoothDamp leaves its
 * running velocity with the caller. The vector and rotation helpers build on the scalar ones for
 * clamping and wrapping, and turn degrees into the radians glm works in.
 */
#include "engine/core/Math.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

Color Color::Lerp(const Color& a, const Color& b, float t) {
    t = Mathf::Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color Color::FromHex(const char* hex) { return FromHex(hex, Color()); }

Color Color::FromHex(const char* hex, Color fallback) {
    if (!hex || hex[0] != '#') return fallback;
    size_t n = std::strlen(hex + 1);
    if (n != 6 && n != 8) return fallback;
    // Alpha is preset to 255, so a six-digit colour, whose loop fills only three entries, comes
    // out opaque.
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < n / 2; ++i) {
        char buf[3] = {hex[1 + 2 * i], hex[2 + 2 * i], 0};
        char* end = nullptr;
        long x = std::strtol(buf, &end, 16);
        // strtol stops at the first character it can't use, so an end short of the terminator
        // means a bad digit: "1G" stops at the G.
        if (!end || *end) return fallback;
        v[i] = static_cast<unsigned>(x);
    }
    return {v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f};
}

namespace Mathf {
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
float InverseLerp(float a, float b, float v) { return a == b ? 0.0f : Clamp01((v - a) / (b - a)); }
float MoveTowards(float current, float target, float maxDelta) {
    // Landing on the target when it is within reach prevents overshoot: from 9 to 10 with maxDelta
    // 3 gives 10, from 0 it gives 3. A negative maxDelta moves away from the target.
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}
// The caller must keep velocity between calls and pass the same variable each time, since the
// motion's momentum lives there.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float maxSpeed, float deltaTime) {
    // Critically damped spring (the usual game-engine formulation).
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates e^-x. The divisor never drops below 1 for x >= 0, so a long frame decays
    // towards the target instead of blowing up.
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    // Limiting the distance limits the speed. The target is then shifted to match, which is why
    // originalTo was saved.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // True when the step reached or passed the real target, from either side. The result then
    // snaps to it and velocity becomes 0; the deltaTime test avoids 0 / 0.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        output = originalTo;
        velocity = deltaTime > 0 ? (output - originalTo) / deltaTime : 0.0f;
    }
    return output;
}
bool Approximately(float a, float b) {
    // The tolerance is relative for magnitudes above 1 and a flat 1e-6 below: near 1000000 it is
    // about 1, near zero it stays 1e-6.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 1e-6f);
}
float Repeat(float t, float length) {
    if (length == 0) return 0;
    // floor rounds down, so negative input wraps upwards: t = -30, length = 360 gives -30 + 360 =
    // 330.
    float r = t - std::floor(t / length) * length;
    // A tiny negative t can round up to exactly length; returning 0 keeps the range half-open.
    return r >= length ? 0.0f : r;
}
// The result lies in (-180, 180]: 350 to 10 gives 20, 10 to 350 wraps to 340 and becomes -20.
float DeltaAngle(float current, float target) {
    float d = Repeat(target - current, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    return d;
}
float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

namespace {
// Classic gradient noise with a fixed permutation, so shakes are repeatable.
const unsigned char kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
// The mask keeps any index inside the table, negative ones included, so the noise repeats every
// 256 units along each axis.
int P(int i) { return kPerm[i & 255]; }
// Its slope is zero at 0 and 1, so neighbouring noise cells join without a visible crease.
float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float Grad(int h, float x, float y) {
    switch (h & 7) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x;
        case 5: return -x;
        case 6: return y;
        default: return -y;
    }
}
}  // namespace

float PerlinNoise(float x, float y) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float xf = x - std::floor(x), yf = y - std::floor(y);
    float u = Fade(xf), v = Fade(yf);
    // Hashes the four corners of the cell; the first letter is the x side, the second the y side.
    // Both cells sharing a corner get the same hash, which keeps the noise continuous.
    int aa = P(P(xi) + yi), ab = P(P(xi) + yi + 1), ba = P(P(xi + 1) + yi), bb = P(P(xi + 1) + yi + 1);
    float x1 = LerpUnclamped(Grad(aa, xf, yf), Grad(ba, xf - 1, yf), u);
    float x2 = LerpUnclamped(Grad(ab, xf, yf - 1), Grad(bb, xf - 1, yf - 1), u);
    // Shifts the signed blend to centre on 0.5. At whole-number coordinates the gradients
    // contribute nothing, so the result is exactly 0.5 there.
    return Clamp01(0.5f + 0.5f * LerpUnclamped(x1, x2, v) * 0.7071f);
}
}  // namespace Mathf

namespace Vec3 {
float Distance(const Vector3& a, const Vector3& b) { return glm::length(a - b); }
float Magnitude(const Vector3& v) { return glm::length(v); }
Vector3 Normalized(const Vector3& v) {
    float l = glm::length(v);
    return l > 1e-8f ? v / l : Vector3(0);
}
Vector3 Lerp(const Vector3& a, const Vector3& b, float t) { return a + (b - a) * Mathf::Clamp01(t); }
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    Vector3 d = target - current;
    float l = glm::length(d);
    // The zero test still matters when maxDelta is negative, as d / l would otherwise divide by
    // zero.
    if (l <= maxDelta || l == 0.0f) return target;
    return current + d / l * maxDelta;
}
Vector3 Slerp(const Vector3& a, const Vector3& b, float t) {
    t = Mathf::Clamp01(t);
    float la = glm::length(a), lb = glm::length(b);
    float len = la + (lb - la) * t;
    // A vector of almost no length has no direction to turn, so this falls back to a straight
    // blend.
    if (la < 1e-8f || lb < 1e-8f) return Lerp(a, b, t);
    Vector3 na = a / la, nb = b / lb;
    float dot = Mathf::Clamp(glm::dot(na, nb), -1.0f, 1.0f);
    float theta = std::acos(dot);
    // Nearly parallel vectors have a cross product too short to give an axis, so a's direction is
    // kept.
    if (theta < 1e-5f) return na * len;
    Vector3 axis;
    if (std::fabs(dot + 1.0f) < 1e-6f) {
        // Opposite vectors: any perpendicular axis will do; prefer turning through up.
        axis = glm::cross(na, Vector3(0, 1, 0));
        // When na is itself vertical, the cross with up vanishes and the x axis stands in.
        if (glm::length(axis) < 1e-6f) axis = glm::cross(na, Vector3(1, 0, 0));
        axis = glm::normalize(axis);
    } else {
        axis = glm::normalize(glm::cross(na, nb));
    }
    // Turns only part of the way: lengths 2 and 4 at 90 degrees with t = 0.5 give a 45 degree turn
    // and length 3.
    Quaternion q = glm::angleAxis(theta * t, axis);
    return (q * na) * len;
}
float Angle(const Vector3& a, const Vector3& b) {
    float d = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (d < 1e-15f) return 0.0f;
    // Rounding can push the cosine just past 1, where acos would return NaN; hence the clamp.
    return std::acos(Mathf::Clamp(glm::dot(a, b) / d, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}
Vector3 ClampMagnitude(const Vector3& v, float maxLength) {
    float l = glm::length(v);
    return l > maxLength && l > 0 ? v / l * maxLength : v;
}
}  // namespace Vec3

namespace Quat {
Quaternion Identity() { return Quaternion(1, 0, 0, 0); }
Quaternion AngleAxis(float degrees, const Vector3& axis) {
    return glm::angleAxis(degrees * Mathf::Deg2Rad, Vec3::Normalized(axis));
}
Quaternion Euler(const Vector3& d) {
    // Applied z first, then x, then y: q = qy * qx * qz.
    return AngleAxis(d.y, {0, 1, 0}) * AngleAxis(d.x, {1, 0, 0}) * AngleAxis(d.z, {0, 0, 1});
}
Quaternion Euler(float x, float y, float z) { return Euler(Vector3(x, y, z)); }
Vector3 ToEuler(const Quaternion& qIn) {
    Quaternion q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);
    // m = Ry * Rx * Rz; m[col][row]. Row 1, col 2 is -sin(x).
    float sx = -m[2][1];
    sx = Mathf::Clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Near a pitch of 90 degrees up or down, all four entries read here shrink with cos(x), and
    // atan2 would be working on rounding noise.
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: fold roll into yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0.0f;
    }
    auto wrap = [](float deg) {
        float r = Mathf::Repeat(deg, 360.0f);
        // Angles a hair below zero wrap to almost 360; they are reported as 0, so -0.00005 doesn't
        // read as a full turn.
        if (r > 359.9999f) r = 0.0f;
        return r;
    };
    return {wrap(x * Mathf::Rad2Deg), wrap(y * Mathf::Rad2Deg), wrap(z * Mathf::Rad2Deg)};
}
Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    Vector3 f = Vec3::Normalized(forward);
    if (glm::length(f) < 1e-8f) return Identity();
    Vector3 r = glm::cross(up, f);
    // An up parallel to forward gives no right vector, so z is tried, then x for when forward lies
    // along z.
    if (glm::length(r) < 1e-6f) {
        r = glm::cross(Vector3(0, 0, 1), f);
        if (glm::length(r) < 1e-6f) r = glm::cross(Vector3(1, 0, 0), f);
    }
    r = glm::normalize(r);
    Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}
Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t) { return glm::slerp(a, b, Mathf::Clamp01(t)); }
float Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign is dropped. The dot is the cosine of half the
    // angle, hence the doubling below; angles under about 0.16 degrees read as 0.
    float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
    return d > 0.999999f ? 0.0f : 2.0f * std::acos(std::min(d, 1.0f)) * Mathf::Rad2Deg;
}
Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegrees) {
    float angle = Angle(from, to);
    if (angle == 0.0f) return to;
    // The angle is nonzero here, so the division is defined: 90 degrees apart with maxDegrees 30
    // covers a third of the way.
    return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}
}  // namespace Quat

// distance is computed from the already normalised member, which relies on normal being declared
// before distance. Normal (0, 2, 0) through (0, 3, 0) stores (0, 1, 0) and -3.
Plane::Plane(const Vector3& n, const Vector3& p) : normal(Vec3::Normalized(n)), distance(-glm::dot(normal, p)) {}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float vdot = glm::dot(ray.direction, normal);
    float ndot = -glm::dot(ray.origin, normal) - distance;
    if (std::fabs(vdot) < 1e-8f) {
        enter = 0;
        return false;
    }
    // From height 10 straight down onto the ground plane, -10 / -1 = 10. A plane behind the origin
    // still writes a negative enter but returns false, as does an origin on the plane.
    enter = ndot / vdot;
    return enter > 0.0f;
}

float Plane::GetDistanceToPoint(const Vector3& p) const { return glm::dot(normal, p) + distance; }
