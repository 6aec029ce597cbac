target_sources(roundup_bench PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RopeStepBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CaptureQueryBench.cpp)
