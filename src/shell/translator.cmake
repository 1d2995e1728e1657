if(OX_BUILD_UI)
  target_sources(oxui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Translator.cpp)
endif()
