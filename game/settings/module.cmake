target_sources(roundup_game PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GameSettings.cpp)
