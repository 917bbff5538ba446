# What is installed and how it is packaged. Only the program and its
# documents: nothing of the tests, benchmarks or fuzzers.
include(GNUInstallDirs)

install(TARGETS vureroz RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/vureroz.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/docs/VUREROZ.TXT ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

include(CPack)
