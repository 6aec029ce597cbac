#pragma once
// Turns a drawn path of control points into rope particles. The path is resampled so
// the particle count stays under a cap whatever the player drew, and every control
// point keeps its own particle group (the range of particles that belong to it).
#include <glm/vec3.hpp>

#include <span>
#include <string>
#include <vector>

struct RopeControlPoint {
    glm::vec3 position{0.0f};
    float thickness = 0.05f;  // particle radius around this point (m)
    float mass = 0.1f;        // mass of each particle made around this point (kg)
};

struct RopeParticleGroup {
    int first = 0;  // index of the first particle
    int count = 0;  // >= 1 whenever the rope has particles
};

struct RopeParticles {
    std::vector<glm::vec3> positions;
    std::vector<float> radii;
    std::vector<float> masses;
    std::vector<RopeParticleGroup> groups;  // one per control point, in path order
    bool capped = false;                    // spacing was widened to stay under the cap
    bool shared = false;  // more control points than the cap allows: neighbouring points share particles
    std::vector<std::string> warnings;  // what was repaired in the input, one line per kind
};

// Builds particles along the polyline through points. resolution is particles per rope
// diameter along the path (1: particles touch; 0.5: one every two diameters), clamped
// to [0.01, 10]; maxParticles is clamped to >= 1. Each control point gets a particle
// exactly on it (unless shared), and the particles up to the next control point join
// its group. Non-finite or negative input is repaired and reported in warnings.
RopeParticles BuildRopeParticles(std::span<const RopeControlPoint> points, float resolution, int maxParticles);
