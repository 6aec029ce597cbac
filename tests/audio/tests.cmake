target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MixerTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameSoundTests.cpp
)
