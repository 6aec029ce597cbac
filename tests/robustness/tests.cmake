# Checks that run the game binary itself: the table of bad inputs, the kill test and the
# golden replays. They need the binary built first.
target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BadInputTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KillTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GoldenReplayTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoakTest.cpp
)
add_dependencies(roundup_tests roundup)
target_compile_definitions(roundup_tests PRIVATE ROUNDUP_GAME_BINARY="$<TARGET_FILE:roundup>")
