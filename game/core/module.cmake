target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ContentReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Game_Events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Placements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameContext.cpp
)
