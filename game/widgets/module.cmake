target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ButtonAnimator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FPSCounter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OpenHyperlink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScrollingUVs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpriteAnimator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpriteRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiConfetti.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FaceTowardsCamera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelProgressBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameUiTweens.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Ui_Raycast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiKit.cpp
)
