# The Windows package: one folder with the program, the user guide and the
# README, as vureroz-X.Y.Z-win64.zip. Nothing of the tests.
install(TARGETS vureroz RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
# The guide, where the tree has it when the build is configured.
if(EXISTS ${PROJECT_SOURCE_DIR}/docs/VUREROZ.TXT)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/VUREROZ.TXT DESTINATION .)
endif()

set(CPACK_PACKAGE_NAME vureroz)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME vureroz-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
