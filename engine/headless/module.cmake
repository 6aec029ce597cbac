target_sources(roundup_headless PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EventStream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InputScript.cpp
)
