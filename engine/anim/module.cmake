target_sources(roundup_anim PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Animator.cpp
)
