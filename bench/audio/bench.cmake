target_sources(roundup_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/AudioBench.cpp)
