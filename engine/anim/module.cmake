target_sources(roundup_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Animator.cpp
)
