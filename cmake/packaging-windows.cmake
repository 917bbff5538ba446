# The Windows package: one folder with the program, the user guide, the
# README and the sample character file, as vureroz-X.Y.Z-win64.zip. Nothing
# of the tests.

# Run as a script (cmake -DGUIDE=... -DOUTPUT=... -P this file): the guide
# with CR LF line ends, which every editor on Windows shows as lines.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${GUIDE} text)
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

set(windows_guide ${CMAKE_BINARY_DIR}/VUREROZ.TXT)
add_custom_command(
  OUTPUT ${windows_guide}
  COMMAND ${CMAKE_COMMAND} -DGUIDE=${PROJECT_SOURCE_DIR}/docs/VUREROZ.TXT
          -DOUTPUT=${windows_guide} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/docs/VUREROZ.TXT ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "The guide with CR LF line ends")
add_custom_target(vureroz_windows_guide ALL DEPENDS ${windows_guide})

install(TARGETS vureroz RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${windows_guide}
              ${PROJECT_SOURCE_DIR}/examples/hero.voq DESTINATION .)

set(CPACK_PACKAGE_NAME vureroz)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME vureroz-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
