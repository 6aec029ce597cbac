#pragma once
// The authored characters, hazards and effects, registered as templates by name:
//   placements  "Npcs/Prisoner", "Npcs/Police", "Npcs/Boss",
//               "Obstacles/Barrel", "Obstacles/FuseBox", "Obstacles/Spike", "Obstacles/Fence"
//   effects     "Effects/Poof", "Effects/Evil", "Effects/PowerText"
//   props       "Props/Fence Piece"
// Safe to call again; each call replaces the earlier registrations.
#include <memory>

class Animator;
struct AnimatorController;

void RegisterNpcTemplates();

// The characters' shared animator states: idle variants, fight variants, walk,
// caught, and the break-free layer "Uncapture" with its state "Uncapture".
std::shared_ptr<const AnimatorController> NpcAnimatorController();
