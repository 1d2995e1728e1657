target_sources(oxcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BlowCore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BlowfishTables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Blowfish.cpp)
