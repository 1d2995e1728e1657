# Qt-free loader logic: firmware text, scrambling, the programming run.
target_sources(oxcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/FirmwareFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FlashProgrammer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyIvText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoaderCommandLine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoaderSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoaderTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SRecordReader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Scrambler.cpp)
