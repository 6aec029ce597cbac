/*
 * A coroutine that warns in the log and finishes at once.
 */
#include "rope/DrawRope.h"

#include "services/Log.h"

Routine DrawRope::GenerateRope() {
    Log::Warn("DrawRope: rope generation is not available in this build");
    co_return;
}
