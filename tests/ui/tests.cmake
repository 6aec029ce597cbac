target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/UiGeometryTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiEventTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiLayoutTextTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UiGlPixelTests.cpp
)
