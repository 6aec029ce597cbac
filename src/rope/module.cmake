target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DrawRope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rope_Winding.cpp
)
