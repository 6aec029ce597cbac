/*
 * Gives each new object its life token and next id.
 */
#include "engine/core/Object.h"

namespace {
uint64_t gNextId = 1;
}

Object::Object() : life_(std::make_shared<int>(0)), id_(gNextId++) {}
Object::~Object() = default;
