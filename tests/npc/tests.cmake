target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SpawnerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcEntityTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WanderTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObstacleTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AnimationEffectsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NpcContentTests.cpp
)
