if(OX_BUILD_UI)
  target_sources(oxui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Form.h ${CMAKE_CURRENT_LIST_DIR}/Form.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Look.h ${CMAKE_CURRENT_LIST_DIR}/Look.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PlainMessage.h ${CMAKE_CURRENT_LIST_DIR}/PlainMessage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShadowButton.h ${CMAKE_CURRENT_LIST_DIR}/ShadowButton.cpp)
endif()
