target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CharacterIK.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DynamicGraphicsQuality.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Utils.cpp
)
