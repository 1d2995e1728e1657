if(OX_BUILD_UI)
  target_sources(oxui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ComPort.h ${CMAKE_CURRENT_LIST_DIR}/ComPort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SerialComPort.h ${CMAKE_CURRENT_LIST_DIR}/SerialComPort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SimComPort.h ${CMAKE_CURRENT_LIST_DIR}/SimComPort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FormRegistry.h ${CMAKE_CURRENT_LIST_DIR}/FormRegistry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DiagramViewer.h ${CMAKE_CURRENT_LIST_DIR}/DiagramViewer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/StartupSettings.h ${CMAKE_CURRENT_LIST_DIR}/StartupSettings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Startup.h ${CMAKE_CURRENT_LIST_DIR}/Startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit_Main.h ${CMAKE_CURRENT_LIST_DIR}/Unit_Main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Unit_Options.h ${CMAKE_CURRENT_LIST_DIR}/Unit_Options.cpp)

  # The program's version shown in the main window comes from the project version.
  set(_tweak ${PROJECT_VERSION_TWEAK})
  if("${_tweak}" STREQUAL "")
    set(_tweak 0)
  endif()
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Unit_Main.cpp
    DIRECTORY ${CMAKE_SOURCE_DIR}
    PROPERTIES COMPILE_DEFINITIONS
      "OX_VERSION_MAJOR=${PROJECT_VERSION_MAJOR};OX_VERSION_MINOR=${PROJECT_VERSION_MINOR};OX_VERSION_PATCH=${PROJECT_VERSION_PATCH};OX_VERSION_TWEAK=${_tweak}")

  add_executable(OX700S ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
  target_link_libraries(OX700S PRIVATE oxui)
endif()
