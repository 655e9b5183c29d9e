# cpack -G ZIP on the Windows build: velloran-X.Y.Z-win64.zip with velloran.exe, the README
# and the manual page as plain text.
install(TARGETS velloran RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)

find_program(VELLORAN_GROFF groff)
if(VELLORAN_GROFF)
  # The manual page names the version through the build, as in the Unix packages.
  set(VELLORAN_MANUAL_PAGE ${CMAKE_BINARY_DIR}/man/velloran.1)
  configure_file(${PROJECT_SOURCE_DIR}/docs/velloran.1 ${VELLORAN_MANUAL_PAGE} @ONLY)
  set(VELLORAN_MANUAL_TEXT ${CMAKE_BINARY_DIR}/velloran.txt)
  add_custom_command(OUTPUT ${VELLORAN_MANUAL_TEXT}
    COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1
      ${VELLORAN_GROFF} -man -Tascii -P-cbou ${VELLORAN_MANUAL_PAGE}
      > ${VELLORAN_MANUAL_TEXT}
    DEPENDS ${VELLORAN_MANUAL_PAGE}
    COMMENT "Manual page as text")
  add_custom_target(velloran_manual_text ALL DEPENDS ${VELLORAN_MANUAL_TEXT})
  install(FILES ${VELLORAN_MANUAL_TEXT} DESTINATION .)
else()
  message(WARNING "groff not found: the zip gets no manual page text")
endif()

set(CPACK_PACKAGE_NAME velloran)
set(CPACK_PACKAGE_VENDOR "velloran developers")
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
include(CPack)
