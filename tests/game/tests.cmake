target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/GameConfigTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameFlowTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelRulesTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LevelTemplateTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameUiTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreenMatrixTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScriptPlaythroughTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GameContextTests.cpp
)
