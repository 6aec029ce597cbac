target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ArenaFraming.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraFollow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraRig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Camera_Manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Npc_InCamView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanAndZoom.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VirtualCam_RotationConstraint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ArenaDressing.cpp
)
