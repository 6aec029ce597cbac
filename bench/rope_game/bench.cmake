target_sources(roundup_bench PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RopeLoopBench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeLoopFrameBench.cpp)
# The frame benchmark plays the shipped levels.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/RopeLoopFrameBench.cpp PROPERTIES
  COMPILE_DEFINITIONS "ROUNDUP_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"")
