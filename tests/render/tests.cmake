target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MeshTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NullDeviceTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextLayoutTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlRenderTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpriteTests.cpp
)
