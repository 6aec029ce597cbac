/*
 * Switches the global time scale between quarter speed and normal.
 */
#include "game/rope/SlowmoToggler.h"

#include "engine/core/Time.h"

void SlowmoToggler::Slowmo(bool slowmo) { Time::SetTimeScale(slowmo ? 0.25f : 1.0f); }
