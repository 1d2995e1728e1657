if(OX_BUILD_UI)
  target_sources(oxui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/DialogPicture.h ${CMAKE_CURRENT_LIST_DIR}/DialogPicture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit_Info.h ${CMAKE_CURRENT_LIST_DIR}/Unit_Info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit_Question.h ${CMAKE_CURRENT_LIST_DIR}/Unit_Question.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit_Splash.h ${CMAKE_CURRENT_LIST_DIR}/Unit_Splash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialogs.qrc)
endif()
