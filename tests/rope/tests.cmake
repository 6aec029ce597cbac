target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RopeSolverTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopePathTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TubeMeshTests.cpp)
