#pragma once
#include "engine/core/Component.h"

// Carried by every character; it has no behaviour of its own.
class NpcReactions : public Component {};
