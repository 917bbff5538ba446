# The Windows package: one folder with the program, the user guide, the
# README for Windows players and the sample character file, as
# vureroz-X.Y.Z-win64.zip. Nothing of the tests.

# Run as a script (cmake -DTEXT=... -DOUTPUT=... -P this file): a text with
# CR LF line ends, which every editor on Windows shows as lines.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${TEXT} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUTPUT} "${text}")
  return()
endif()

# The program's manifest: long paths taken as they are (where the system
# allows it too), Windows 10 and 11 as the systems it was made for, and no
# elevation asked for. The paths past MAX_PATH that a stock system refuses
# the program gives in their verbatim form itself.
enable_language(RC)
configure_file(${PROJECT_SOURCE_DIR}/src/platform/windows/vureroz.manifest.in
               ${CMAKE_BINARY_DIR}/vureroz.manifest @ONLY)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vureroz-manifest.rc
     CONTENT "1 24 \"${CMAKE_BINARY_DIR}/vureroz.manifest\"\n")
target_sources(vureroz PRIVATE ${CMAKE_BINARY_DIR}/vureroz-manifest.rc)
set_source_files_properties(${CMAKE_BINARY_DIR}/vureroz-manifest.rc PROPERTIES
                            OBJECT_DEPENDS ${CMAKE_BINARY_DIR}/vureroz.manifest)

# Each text of the package as Notepad shows it: SOURCE in docs/ as NAME.
set(windows_texts)
foreach(text VUREROZ.TXT:VUREROZ.TXT README-WINDOWS.TXT:README.TXT)
  string(REPLACE ":" ";" names ${text})
  list(GET names 0 source)
  list(GET names 1 name)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -DTEXT=${PROJECT_SOURCE_DIR}/docs/${source}
            -DOUTPUT=${CMAKE_BINARY_DIR}/${name} -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${source} ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "${name} with CR LF line ends")
  list(APPEND windows_texts ${CMAKE_BINARY_DIR}/${name})
endforeach()
add_custom_target(vureroz_windows_texts ALL DEPENDS ${windows_texts})

install(TARGETS vureroz RUNTIME DESTINATION .)
install(FILES ${windows_texts} ${PROJECT_SOURCE_DIR}/examples/hero.voq DESTINATION .)

set(CPACK_PACKAGE_NAME vureroz)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME vureroz-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
