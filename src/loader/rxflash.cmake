# The firmware loader program. Its window lives in a small library of its own, so that
# its names stay apart from the calibration program's and tests can link it.
if(OX_BUILD_UI)
  add_library(rxflashui STATIC
    ${CMAKE_CURRENT_LIST_DIR}/Fmrxflash.h ${CMAKE_CURRENT_LIST_DIR}/Fmrxflash.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialLoaderLink.h ${CMAKE_CURRENT_LIST_DIR}/SerialLoaderLink.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Trs_thread.h ${CMAKE_CURRENT_LIST_DIR}/Trs_thread.cpp)
  set_target_properties(rxflashui PROPERTIES AUTOMOC ON)
  target_link_libraries(rxflashui PUBLIC oxui oxcore Qt6::Widgets Qt6::SerialPort)
  target_compile_definitions(rxflashui PRIVATE
    RXFLASH_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
    RXFLASH_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    RXFLASH_VERSION_PATCH=${PROJECT_VERSION_PATCH}
    RXFLASH_VERSION_BUILD=0)

  add_executable(RXFlash ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(RXFlash PRIVATE rxflashui)
endif()
