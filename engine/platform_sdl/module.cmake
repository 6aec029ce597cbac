target_sources(roundup_platform_sdl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ControllerHaptics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SdlPlatform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowInput.cpp
)
