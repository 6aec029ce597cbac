target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SoundBank.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameSounds.cpp
)
