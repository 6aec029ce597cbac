target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InfinityPattern.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Tutorial.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TutorialOverlay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/infinityTut.cpp
)
