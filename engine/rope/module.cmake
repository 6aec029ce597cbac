target_sources(roundup_rope PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RopeSolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopePath.cpp
  )
# The solver's sweeps are written for GCC's auto-vectoriser at the baseline ISA:
# -O3 turns it on, -fno-math-errno lets sqrt use the packed instruction and
# -fno-trapping-math lets compares become selects (no FP traps are used). No -march:
# shipped builds must run on any x86-64 (and later WebAssembly).
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/RopeSolver.cpp PROPERTIES
  COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>;-fno-math-errno;-fno-trapping-math")
# Scene components over the solver: blueprint, rope, attachments, colliders, renderer.
target_sources(roundup_rope PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RopeBlueprint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Rope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeRenderer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RopeSystem.cpp)
