# Every shipped level is won by the solver within its moves, at several seeds and at 30
# and 60 frames a second, and its plan-once win rate stays in its band; every win found
# at 60 is played again at 30 and 120 and must win again (the same play, the same
# outcome). Under the sanitizers, where the game runs several times slower, every fifth
# level at one seed: the bands are measured in the plain pass.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  if(ROUNDUP_SANITIZE)
    set(_solve_args --levels 0-49/5 --seeds 1 --fps 60 --no-bands --replay-fps 120)
  else()
    set(_solve_args --seeds 1,2,3 --fps 60,30 --replay-fps 30,120 --replay-from 60)
  endif()
  add_test(NAME LevelSolver
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/solve --check --jobs 2
                   --binary $<TARGET_FILE:roundup> ${_solve_args})
  set_tests_properties(LevelSolver PROPERTIES TIMEOUT 1500 PROCESSORS 2)
  add_test(NAME LevelDocExample
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/solve --doc-example --binary $<TARGET_FILE:roundup>)
else()
  message(WARNING "python3 not found: the level solver tests are not registered")
endif()
if(Python3_Interpreter_FOUND)
  add_test(NAME EventStreamBotLines
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/event_lines.py $<TARGET_FILE:roundup>)
endif()
