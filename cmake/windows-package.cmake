# cpack -G ZIP on the Windows build: velloran-X.Y.Z-win64.zip with velloran.exe, a short
# READ-ME-FIRST.txt for those who never open a console, the README, the release notes, the
# third-party notices and the manual page as plain text, all at the top of the zip.
install(TARGETS velloran RUNTIME DESTINATION .)
install(FILES README.md NEWS.md DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/READ-ME-FIRST.txt
  ${CMAKE_BINARY_DIR}/READ-ME-FIRST.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/READ-ME-FIRST.txt DESTINATION .)

# The licence of every component the program holds, from the packages it is built with.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  set(VELLORAN_NOTICES ${CMAKE_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  set(VELLORAN_RELEASE_FILES ${PROJECT_SOURCE_DIR}/packaging/release)
  add_custom_command(OUTPUT ${VELLORAN_NOTICES}
    COMMAND ${Python3_EXECUTABLE} ${VELLORAN_RELEASE_FILES}/release_files.py notices win64
      --crlf > ${VELLORAN_NOTICES}
    DEPENDS ${VELLORAN_RELEASE_FILES}/release_files.py ${VELLORAN_RELEASE_FILES}/components.py
      ${PROJECT_SOURCE_DIR}/CMakeLists.txt
    COMMENT "Third-party notices")
  add_custom_target(velloran_notices ALL DEPENDS ${VELLORAN_NOTICES})
  install(FILES ${VELLORAN_NOTICES} DESTINATION .)
else()
  message(WARNING "python3 not found: the zip gets no third-party notices")
endif()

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
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
