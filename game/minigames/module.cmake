target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Collectable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DividerManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EnemyController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FingerPusher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Gate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GateManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HandleTrigger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MinigameScenes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunnerScene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortingScene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TargetSpawner.cpp
)
