target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CameraProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraSceneTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraTests.cpp
)
