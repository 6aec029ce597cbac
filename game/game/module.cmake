target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EnvironmentManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameState.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelTemplates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameAudio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameManagerContext.cpp
)
