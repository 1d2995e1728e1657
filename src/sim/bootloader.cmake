target_sources(oxcore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SimBootLoader.cpp)
