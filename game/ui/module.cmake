target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BossTitle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentErrorPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameScreens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameMenus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameStartBinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelEndScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PauseMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SettingsPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StarRow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransitionManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UI_Attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EconomyUi.cpp
)
