target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MeshTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NullDeviceTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextLayoutTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GlRenderTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SpriteTests.cpp
)
target_sources(roundup_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AtlasTests.cpp)

add_test(NAME Render.BusiestLevelDrawCallBudget
  COMMAND ${CMAKE_COMMAND} -DGAME=$<TARGET_FILE:roundup> -DOUT=${CMAKE_CURRENT_BINARY_DIR}/draw-call-budget
          -DLEVEL=9 -DBUDGET=60 -P ${CMAKE_CURRENT_LIST_DIR}/DrawCallBudget.cmake)
set_tests_properties(Render.BusiestLevelDrawCallBudget PROPERTIES TIMEOUT 120 SKIP_REGULAR_EXPRESSION "SKIP:")
