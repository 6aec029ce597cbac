target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SortingGameTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RunnerModuleTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MinigameSceneTests.cpp
)
