# The simulated ECU (Qt-free) and the pseudo-terminal that serves it.
target_sources(oxcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/SimEcu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimEngine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PtyEcuServer.cpp)
# The pseudo-terminal server runs the ECU on a thread of its own.
find_package(Threads REQUIRED)
target_link_libraries(oxcore PUBLIC Threads::Threads)
