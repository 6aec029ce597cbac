#pragma once
// The authored side of drawing and ropes: the tuning in content/Rope/Rope.json, the
// rope, anchor and spawn-effect templates, and the scene's drawing objects.
#include <string>

#include "engine/core/Math.h"

class DrawRope;

struct RopeTuning {
    struct Drawing {
        float minDistance = 0.2f;
        Color startColor{1, 1, 1, 1};
        Color limitColor{0.95f, 0.25f, 0.2f, 1};
        float drawHeight = -0.5f;
        bool allowWinding = true;
        float trailWidth = 0.18f;
        float followerRadius = 0.25f;  // the obstacle feeler under the finger
    } drawing;
    struct Loop {
        float shrinkingDuration = 1.0f;
    } loop;
    struct Look {
        float thicknessScale = 1.0f;
        int sides = 8;
        Color color{0.93f, 0.78f, 0.45f, 1};
        float cordRadius = 0.0f;  // > 0: the rope's radius (collisions and look), else the drawn thickness
        int smoothing = 0;
        float mergeSpacing = 0.0f;
        float twistPitch = 0.0f;
        int strands = 3;
        float strandShade = 0.35f;
    } look;
    struct Solver {
        int substeps = 12;
        float damping = 2.0f;
        float sleepThreshold = 0.0f;
        bool bending = false;
        float bendCompliance = 1e-3f;
        float dynamicCompliance = 1e-4f;  // the first end's two-way link
        float resolution = 1.0f;          // particles per drawn thickness
    } solver;
    struct Anchor {
        float radius = 0.12f;
        Color color{0.35f, 0.25f, 0.15f, 1};
    } anchor;
    struct Effect {
        int burstCount = 6;
        float lifetime = 0.5f;
        float speed = 1.2f;
        float size = 0.12f;
        Color color{1, 0.95f, 0.7f, 1};
    } effect;
};

struct RopeTuningResult {
    RopeTuning value;
    std::string error;  // one line naming file, place and fault; empty when read
};

inline constexpr const char* kRopeTuningFile = "Rope/Rope.json";
inline constexpr const char* kRopeTemplate = "Rope/Rope";
inline constexpr const char* kAnchorTemplate = "Rope/Anchor";
inline constexpr const char* kRopeSpawnEffectTemplate = "Rope/SpawnEffect";

// Parses the tuning; on any fault the defaults are returned with the error.
RopeTuningResult ParseRopeTuning(const std::string& text, const std::string& file);
// Reads "Rope/Rope.json" through the content search paths.
RopeTuningResult LoadRopeTuning();

// Registers the rope, anchor and spawn-effect templates built from these values.
void RegisterRopeTemplates(const RopeTuning& tuning);

// Makes the scene's DrawRope ready to draw: its authored values and templates, its
// trail, the feeler that stops a drawing at an obstacle, the spawn-effect holder, the
// loop's shared tuning and the floor the rope rests on. Adds the rope and physics
// systems when the world has none. A second call on the same DrawRope does nothing.
void AddRopeDrawing(DrawRope* drawRope);
