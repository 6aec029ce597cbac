target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BossTitle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContentErrorPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameScreens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameStartBinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameUiTweens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelEndScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelProgressBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TransitionManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UI_Attributes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiKit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ui_Raycast.cpp
)
