target_sources(roundup_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/GameFrameBench.cpp)
target_compile_definitions(roundup_bench PRIVATE ROUNDUP_BENCH_CONTENT_DIR="${PROJECT_SOURCE_DIR}/content")
