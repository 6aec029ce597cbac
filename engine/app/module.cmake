target_sources(roundup_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AppHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppScriptTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EngineSetup.cpp
)
