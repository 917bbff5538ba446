# What is installed and how it is packaged. Only the program and its
# documents: nothing of the tests, benchmarks or fuzzers.
include(GNUInstallDirs)

install(TARGETS vureroz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/VUREROZ.TXT ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/hero.voq DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Debian keeps manual pages and changelogs compressed, without a time stamp
# in the gzip header, so that two builds give the same bytes.
find_program(VUREROZ_GZIP gzip REQUIRED)
function(vureroz_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${VUREROZ_GZIP} -9nc ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()
set(manual_gz ${CMAKE_BINARY_DIR}/vureroz.1.gz)
set(changelog_gz ${CMAKE_BINARY_DIR}/changelog.gz)
vureroz_gzip(${PROJECT_SOURCE_DIR}/docs/vureroz.1 ${manual_gz})
vureroz_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${changelog_gz})
add_custom_target(vureroz_compressed_docs ALL DEPENDS ${manual_gz} ${changelog_gz})
install(FILES ${manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The copyright file in Debian's machine-readable form, made from LICENSE so
# that the licence is written once: its text indented by a blank, an empty
# line as a lone dot.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" holder_line "${licence}")
set(licence_holder "${CMAKE_MATCH_1}")
string(FIND "${licence}" "Permission" licence_start)
string(SUBSTRING "${licence}" ${licence_start} -1 licence_text)
string(STRIP "${licence_text}" licence_text)
string(REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REPLACE "\n" "\n " licence_text "${licence_text}")
file(WRITE ${CMAKE_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: vureroz\n"
     "\n"
     "Files: *\n"
     "Copyright: ${licence_holder}\n"
     "License: Expat\n"
     "\n"
     "License: Expat\n"
     " ${licence_text}\n")
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME vureroz)
set(CPACK_PACKAGE_VENDOR "vureroz maintainers")
set(CPACK_PACKAGE_CONTACT "vureroz maintainers <maintainers@vureroz.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console editor for the character file of the game VOQ")
set(CPACK_PACKAGE_DESCRIPTION
    "vureroz reads the 29 attributes of a VOQ character from their fixed byte\n"
    "positions, shows them on one 30 x 80 text screen, lets the user change\n"
    "any of them by its number, and writes them back into the same file or\n"
    "into another one. It can also print a character or change it from a\n"
    "script, without the screen.")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_STRIP_FILES ON)

# Debian: vureroz_X.Y.Z_<arch>.deb with its library dependencies found by
# dpkg-shlibdeps, everything under /usr (the generator's own prefix, so that
# an archive for another platform keeps the plain layout).
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

include(CPack)
