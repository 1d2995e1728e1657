target_sources(oxcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Controller_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ParameterCatalogue.cpp)
