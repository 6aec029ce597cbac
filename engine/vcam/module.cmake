target_sources(roundup_vcam PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CameraBrain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GroupComposer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VirtualCamera.cpp
)
