target_sources(roundup_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CurrencyTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpgradeShopTests.cpp
)
