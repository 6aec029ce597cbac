/*
 * Logs each effect asked for with its x, z and scale, leaving out the height. Awake publishes the
 * component as instance, so the last one to wake is used.
 */
#include "npc/PoofEffect.h"

#include "services/Log.h"

void PoofEffect::Awake() { instance = this; }

void PoofEffect::SpawnPoof(Vector3 position, float scale) {
    Log::Info("poof at (" + std::to_string(position.x) + ", " + std::to_string(position.z) + ") scale " +
              std::to_string(scale));
}

void PoofEffect::SpawnEvil(Vector3 position, float scale) {
    Log::Info("evil at (" + std::to_string(position.x) + ", " + std::to_string(position.z) + ") scale " +
              std::to_string(scale));
}
