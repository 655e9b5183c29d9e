# cpack -G ZIP on the Windows build: velloran-X.Y.Z-win64.zip with velloran.exe, the README
# and the manual page as plain text.
install(TARGETS velloran RUNTIME DESTINATION .)
install(FILES README.md DESTINATION .)

find_program(VELLORAN_GROFF groff)
if(VELLORAN_GROFF)
  set(VELLORAN_MANUAL_TEXT ${CMAKE_BINARY_DIR}/velloran.txt)
  add_custom_command(OUTPUT ${VELLORAN_MANUAL_TEXT}
    COMMAND ${CMAKE_COMMAND} -E env GROFF_NO_SGR=1
      ${VELLORAN_GROFF} -man -Tascii -P-cbou ${PROJECT_SOURCE_DIR}/docs/velloran.1
      > ${VELLORAN_MANUAL_TEXT}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/velloran.1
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
