target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DrawingTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeGenerationTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeLoopTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureTestTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoopSweepTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputGuardTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameRateTests.cpp
)
