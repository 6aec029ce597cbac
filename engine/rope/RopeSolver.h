#pragma once
// The engine's rope: an open chain of particles joined by distance constraints,
// solved position-based (XPBD) in substeps of one sweep each. It knows nothing of
// scene objects: callers hand it particles, pin targets and world-space collider
// shapes, and read positions back. docs/rope.md explains the design.
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

enum class RopeShapeType : uint8_t { Sphere, Capsule, Box };

// A world-space shape the particles are pushed out of. Build with the factories.
struct RopeColliderShape {
    RopeShapeType type = RopeShapeType::Sphere;
    bool enabled = true;
    glm::vec3 a{0.0f};            // sphere and box centre, capsule segment start
    glm::vec3 b{0.0f};            // capsule segment end
    float radius = 0.5f;          // sphere and capsule
    glm::vec3 halfExtents{0.5f};  // box
    glm::mat3 rotation{1.0f};     // box: columns are its local axes in world space (orthonormal)
    float friction = 0.0f;        // Coulomb coefficient against sliding along it (0 = slippery)

    static RopeColliderShape Sphere(glm::vec3 centre, float radius);
    static RopeColliderShape Capsule(glm::vec3 a, glm::vec3 b, float radius);
    static RopeColliderShape Box(glm::vec3 centre, glm::vec3 halfExtents,
                                 const glm::mat3& rotation = glm::mat3(1.0f));
};

struct RopeSolverDesc {
    int substeps = 10;                      // per Step, one constraint sweep each (1..64)
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};  // m/s^2
    float damping = 0.0f;                   // 1/s; velocity loses this fraction per second
    float sleepThreshold = 0.001f;          // m/s; slower particles stop at the end of a Step; 0 = off
    bool collisions = true;                 // collide with the shapes given to Step
    float stretchCompliance = 0.0f;         // m/N; 0 = inextensible, as far as the sweeps converge
    bool bending = false;                   // resist bending towards a straight rope
    float bendCompliance = 1e-3f;           // m/N; larger bends more easily
    int maxParticles = 1000;                // SetParticles refuses more than this
};

class RopeSolver {
public:
    explicit RopeSolver(const RopeSolverDesc& desc = {});

    // Replaces the rope; rest lengths are the distances between consecutive positions,
    // velocities start at zero, pins are cleared. Sizes must match, radii >= 0, masses
    // > 0, all finite, count <= maxParticles. On bad input returns false, fills error
    // and keeps the previous rope.
    [[nodiscard]] bool SetParticles(std::span<const glm::vec3> positions, std::span<const float> radii,
                                    std::span<const float> masses, std::string* error = nullptr);
    int ParticleCount() const { return count_; }

    const RopeSolverDesc& Desc() const { return desc_; }
    // Takes new settings from the next Step on (maxParticles only limits later ropes).
    void SetDesc(const RopeSolverDesc& desc);

    // Multiplies every rest length from the next Step on, eased over its substeps.
    // Clamped to >= 0; a non-finite value is ignored.
    void SetStretchingScale(float scale);
    float StretchingScale() const { return scale_; }

    // Pins a particle to a world target. compliance 0: the particle follows the target
    // exactly, as if of infinite mass. compliance > 0 (m/N): a soft link; the particle
    // keeps its mass and the rope can drag against the target (dynamic attachment).
    // Calling again moves the target; the particle gets there over the next Step.
    void SetPin(int particle, glm::vec3 target, float compliance = 0.0f);
    void ClearPin(int particle);
    bool IsPinned(int particle) const;
    // Mean force (N) the rope exerted on a pin's target over the last Step, zero for
    // an unpinned particle. A caller coupling to a body applies it there.
    glm::vec3 PinForce(int particle) const;

    // Advances by dt seconds (ignored unless finite and > 0). colliders are used only
    // during this call and only when Desc().collisions is on.
    void Step(float dt, std::span<const RopeColliderShape> colliders = {});

    glm::vec3 Position(int i) const;
    glm::vec3 Velocity(int i) const;  // m/s over the last substep
    float Radius(int i) const;
    float Mass(int i) const;
    void CopyPositions(std::span<glm::vec3> out) const;  // writes min(out.size(), count) positions
    float Length() const;      // sum of the current segment lengths
    float RestLength() const;  // sum of the unscaled rest lengths

private:
    // One 64-byte aligned block of float arrays, all `stride_` floats apart. Particles
    // are split by index parity (even, odd) so both colours of distance constraints
    // read unit-stride data; the stride is an odd multiple of 128 bytes so no two
    // arrays start near the same offset in a 4 KiB page (a load would otherwise wait
    // on an unrelated store to the other array: 4K aliasing).
    enum Field { kX, kY, kZ, kPX, kPY, kPZ, kVX, kVY, kVZ, kW, kM, kR, kFields };
    enum ConstraintField { kRest, kCA, kCB, kConstraintFields };  // ca, cb: each end's share of a correction
    template <class T>
    struct Aligned64 {
        using value_type = T;
        Aligned64() = default;
        template <class U>
        Aligned64(const Aligned64<U>&) {}
        T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64))); }
        void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
        bool operator==(const Aligned64&) const { return true; }
    };
    struct Pin {
        int particle = -1;
        glm::vec3 target{0.0f}, prevTarget{0.0f};
        float compliance = 0.0f;
        glm::vec3 impulse{0.0f};  // accumulated over the current Step
        glm::vec3 force{0.0f};
    };

    float* P(int parity, int field) { return data_.data() + (parity * kFields + field) * stride_; }
    const float* P(int parity, int field) const { return data_.data() + (parity * kFields + field) * stride_; }
    float* C(int colour, int field) {
        return data_.data() + (2 * kFields + colour * kConstraintFields + field) * stride_;
    }
    float& At(int i, int field) { return P(i & 1, field)[i >> 1]; }
    float At(int i, int field) const { return P(i & 1, field)[i >> 1]; }
    int HalfCount(int parity) const { return parity == 0 ? (count_ + 1) / 2 : count_ / 2; }
    int ConstraintCount(int colour) const { return colour == 0 ? count_ / 2 : (count_ > 0 ? (count_ - 1) / 2 : 0); }
    glm::vec3 Get(int i) const { return {At(i, kX), At(i, kY), At(i, kZ)}; }
    void Set(int i, glm::vec3 p);
    void RefreshInverseMass(int particle);
    void RefreshConstraint(int c);
    void RefreshAllConstraints();
    struct Prediction {
        float damp;
        glm::vec3 g2;  // gravity * h^2
        float t;       // fraction of the Step done at the end of this substep
    };
    static glm::vec3 PinTarget(const Pin& pin, float t) { return pin.prevTarget + (pin.target - pin.prevTarget) * t; }
    void RefreshSweepPlan();
    struct Special {  // a pair solved on its own, with everything it needs at hand
        size_t offA, offB;  // offsets of its ends' x in data_
        float rest, ca, cb, ma, mb;
        int pinA, pinB;  // hard pin of each end, or -1
    };
    void SaveSpecials(int colour, bool withPrevious);
    void SolveSpecials(int colour, float scale, float h, const Prediction* predict);
    void SolveDistance(int colour, float scale, float h);
    void PredictAndSolveEven(float scale, float h, const Prediction& pr);
    void SolveBending(float alphaTilde);
    void SolveSoftPins(float h, float t);
    void SolveCollisions(std::span<const RopeColliderShape> shapes);
    void SettleOverlaps();

    RopeSolverDesc desc_;
    int count_ = 0;
    size_t stride_ = 0;
    std::vector<float, Aligned64<float>> data_;
    std::vector<int> pinOf_;   // per particle: index into pins_, or -1
    std::vector<Pin> pins_;
    float scale_ = 1.0f, prevScale_ = 1.0f;
    float cachedH_ = -1.0f, cachedCompliance_ = -1.0f;
    double restTotal_ = 0.0;
    // Sweep plan. Uniform: nearly all pairs have equally heavy ends, so the sweeps use
    // one scalar share and the rest ("special": pinned or odd-mass ends) are redone one
    // by one after each sweep. Otherwise every pair carries its own shares (pinned pairs
    // are still redone, to measure their pin's reaction).
    float uniformShare_ = 0.5f;
    bool uniform_ = false;
    std::vector<Special> special_[2];  // per colour, in pair order
    std::vector<float> saved_;         // scratch: special pairs before a sweep, 12 floats each
    bool planDirty_ = true;
    std::vector<RopeColliderShape> shapes_;  // scratch: usable shapes of this Step
    std::vector<float> shapeBox_;            // scratch: their bounds, 6 floats each
    bool settle_ = false;  // a new rope: resolve what it overlaps before it first moves
};
