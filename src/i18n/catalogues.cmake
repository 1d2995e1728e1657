# Message catalogues: the .po sources are compiled by msgfmt at build time into the locale
# folder beside the programs, and copies of the compiled files are built into oxcore.
# Run with `cmake -P` this same file writes the C++ source holding those copies.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: -DLOCALE_DIR=<folder> -DFILES=<paths relative to it, joined by |>
  # -DOUTPUT=<source>
  string(REPLACE "|" ";" FILES "${FILES}")
  set(body "// Generated at build time from the compiled message catalogues. Do not edit.\n")
  string(APPEND body "#include \"i18n/MoEmbedded.h\"\n\nnamespace {\n")
  set(table "")
  set(index 0)
  foreach(file IN LISTS FILES)
    file(READ "${LOCALE_DIR}/${file}" hex HEX)
    if(hex STREQUAL "")
      message(FATAL_ERROR "empty catalogue ${LOCALE_DIR}/${file}")
    endif()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],)(0x[0-9a-f][0-9a-f],))"
           "\\1\n" bytes "${bytes}")
    string(APPEND body "const uint8_t kFile${index}[] = {\n${bytes}\n};\n")
    string(APPEND table "    {\"${file}\", kFile${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  string(APPEND body "} // namespace\n\n")
  string(APPEND body "const EmbeddedCatalogueFile kEmbeddedCatalogueFiles[] = {\n${table}};\n")
  string(APPEND body "const std::size_t kEmbeddedCatalogueFileCount = ${index};\n")
  file(WRITE "${OUTPUT}" "${body}")
  return()
endif()

find_program(OX_MSGFMT msgfmt REQUIRED)

set(_ox_locale_src ${CMAKE_CURRENT_LIST_DIR}/locale)
set(_ox_locale_out ${OX_OUTPUT_DIR}/locale)
# <source .po relative to locale/> -> <compiled .mo relative to the locale folder>
set(_ox_catalogues
    "en/default.po=en/LC_MESSAGES/default.mo"
    "pl/default.po=pl/LC_MESSAGES/default.mo"
    "isotolanguagenames.po=isotolanguagenames.mo")

set(_ox_mo_files "")
set(_ox_mo_relative "")
foreach(pair IN LISTS _ox_catalogues)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 po)
  list(GET pair 1 mo)
  get_filename_component(mo_dir ${_ox_locale_out}/${mo} DIRECTORY)
  add_custom_command(
    OUTPUT ${_ox_locale_out}/${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${mo_dir}
    COMMAND ${OX_MSGFMT} --check -o ${_ox_locale_out}/${mo} ${_ox_locale_src}/${po}
    DEPENDS ${_ox_locale_src}/${po}
    COMMENT "Compiling message catalogue ${mo}"
    VERBATIM)
  list(APPEND _ox_mo_files ${_ox_locale_out}/${mo})
  list(APPEND _ox_mo_relative ${mo})
endforeach()

set(_ox_embedded_source ${CMAKE_CURRENT_BINARY_DIR}/MoEmbeddedData.cpp)
string(REPLACE ";" "|" _ox_mo_relative_arg "${_ox_mo_relative}")
add_custom_command(
  OUTPUT ${_ox_embedded_source}
  COMMAND ${CMAKE_COMMAND} -DLOCALE_DIR=${_ox_locale_out} "-DFILES=${_ox_mo_relative_arg}"
          -DOUTPUT=${_ox_embedded_source} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${_ox_mo_files} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Building the message catalogues into the program"
  VERBATIM)

# The generated source hangs on this target because oxcore is declared in another folder.
add_custom_target(catalogues DEPENDS ${_ox_mo_files} ${_ox_embedded_source})

target_sources(oxcore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/MoCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MoEmbedded.cpp
  ${_ox_embedded_source})
add_dependencies(oxcore catalogues)
