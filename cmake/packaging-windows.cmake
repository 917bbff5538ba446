# The Windows package: one folder with the program, the user guide for
# Windows, the README for Windows players, the licence and the sample
# character file, as vureroz-X.Y.Z-win64.zip. Nothing of the tests.

if(CMAKE_SCRIPT_MODE_FILE)
  # Run as a script, it keeps the empty items of its lists too.
  cmake_policy(VERSION 3.25)
endif()

# The guide for Windows: sections 1 to 10 of the common guide, which hold
# nothing of one system but for the lines taken out here, then the Windows
# sections of docs/VUREROZ-WINDOWS.TXT in place of those that tell of
# terminals, signals and the files of a Linux system.
function(vureroz_windows_guide)
  string(FIND "${text}" "\n11. THE ERROR NOTICE\n" end)
  if(end LESS 0)
    message(FATAL_ERROR "${TEXT} has no section 11 to end its common part")
  endif()
  string(SUBSTRING "${text}" 0 ${end} common)
  set(linux_only
    [[ Ctrl+Break is the Pause key on
                         terminals that send one, or an interrupt signal
                         sent to the program (kill -INT)]] ""
    "examples/hero.voq" "hero.voq"
    # Windows writes every character as itself, in no locale.
    [[
      Outside a UTF-8 locale every character beyond ASCII is written in
      that form too (\xBE for the box corner). For the sample (tabs
      shown as blanks):]] [[
      For the sample (tabs shown as blanks):]]
    [[ keys.
      Outside a UTF-8 locale every character beyond ASCII is a \u form:]] " keys:"
    "writes (in any locale)," "writes,"
    "terminal" "console")
  while(linux_only)
    list(POP_FRONT linux_only from to)
    string(FIND "${common}" "${from}" found)
    if(found LESS 0)
      message(FATAL_ERROR "The Windows guide: ${TEXT} no longer holds \"${from}\"; "
                          "change the list in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    string(REPLACE "${from}" "${to}" common "${common}")
  endwhile()
  file(READ ${WINDOWS_PART} own)
  set(text "${common}\n${own}" PARENT_SCOPE)
endfunction()

# Run as a script (cmake -DTEXT=... -DOUTPUT=... [-DWINDOWS_PART=...] -P this
# file): a text with CR LF line ends, which every editor on Windows shows as
# lines; with WINDOWS_PART, the guide for Windows.
if(CMAKE_SCRIPT_MODE_FILE)
  file(READ ${TEXT} text)
  if(WINDOWS_PART)
    vureroz_windows_guide()
  endif()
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

# The version resource that Explorer shows in the program's Properties, on
# the Details tab: the version of project(VERSION), the LICENSE's copyright
# line, and what the file is.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE VUREROZ_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vureroz-version.rc @ONLY CONTENT [[
1 VERSIONINFO
FILEVERSION @PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@,0
PRODUCTVERSION @PROJECT_VERSION_MAJOR@,@PROJECT_VERSION_MINOR@,@PROJECT_VERSION_PATCH@,0
FILEFLAGSMASK 0x3F
FILEFLAGS 0
FILEOS 0x40004
FILETYPE 1
FILESUBTYPE 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileDescription", "vureroz, the editor of VOQ characters"
      VALUE "FileVersion", "@PROJECT_VERSION@"
      VALUE "InternalName", "vureroz"
      VALUE "LegalCopyright", "@VUREROZ_COPYRIGHT@, MIT License"
      VALUE "OriginalFilename", "vureroz.exe"
      VALUE "ProductName", "vureroz"
      VALUE "ProductVersion", "@PROJECT_VERSION@"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
]])
target_sources(vureroz PRIVATE ${CMAKE_BINARY_DIR}/vureroz-version.rc)

# Each text of the package as Notepad shows it: SOURCE in docs/ as NAME.
set(windows_texts)
foreach(text VUREROZ.TXT:VUREROZ.TXT README-WINDOWS.TXT:README.TXT ../LICENSE:LICENSE.TXT)
  string(REPLACE ":" ";" names ${text})
  list(GET names 0 source)
  list(GET names 1 name)
  set(windows_part "")
  if(name STREQUAL "VUREROZ.TXT")
    set(windows_part ${PROJECT_SOURCE_DIR}/docs/VUREROZ-WINDOWS.TXT)
  endif()
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -DTEXT=${PROJECT_SOURCE_DIR}/docs/${source}
            -DOUTPUT=${CMAKE_BINARY_DIR}/${name} -DWINDOWS_PART=${windows_part}
            -P ${CMAKE_CURRENT_LIST_FILE}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${source} ${windows_part} ${CMAKE_CURRENT_LIST_FILE}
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
