#include "rope/Rope_Winding.h"

#include "services/Log.h"

Routine Rope_Winding::Shrinking() {
    Log::Warn("Rope_Winding: the rope loop is not available in this build");
    co_return;
}
