target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EventStreamTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputScriptTests.cpp
)
