#pragma once
#include "core/Component.h"

// The play area. Its walls and sizing arrive with the spawning work.
class Area_Bound : public Component {};
