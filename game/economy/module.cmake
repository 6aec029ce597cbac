target_sources(roundup_game PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/CurrencyFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CurrencyManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EconomyContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Move2DObjectToUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Move3DObjectToUI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UpgradeShop.cpp
)
