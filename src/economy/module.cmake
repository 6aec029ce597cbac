target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CurrencyManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Move2DObjectToUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpgradeShop.cpp
)
