target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PrefsTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ServicesTests.cpp
)
