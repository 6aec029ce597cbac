target_sources(roundup_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/WindowInputTests.cpp ${CMAKE_CURRENT_LIST_DIR}/SdlPlatformTests.cpp)
