target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Area_Bound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Npc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcFeedback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcPoses.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcSpawner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcTemplates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcWander.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Npc_AnimationController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Npc_Capturable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Obstacle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PoofEffect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PowerText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ragdoll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Spawn_Fence.cpp
)
