target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DrawRope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrawingNpcCrossed.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Effect_RopeSpawn.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeComponents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeFeedback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeTrailPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rope_Winding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rope_WindingGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SlowmoToggler.cpp
)
