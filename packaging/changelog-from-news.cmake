# velloran_changelog_from_news(NEWS OUTPUT MAINTAINER DEB_RELEASE): writes the Debian changelog
# OUTPUT from the release notes NEWS, one entry per "## VERSION (DAY, DD MON YYYY)" part, its
# "- " items as the entry's items, so that the package tells what the release notes tell.
# The newest entry must be this project's version: a release whose notes were not written
# fails here instead of shipping an old changelog.
function(velloran_changelog_from_news news output maintainer deb_release)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${news})
  file(STRINGS ${news} lines)
  set(text "")
  set(entry_end "")
  set(first_version "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^## ([0-9.]+) \\(([A-Z][a-z][a-z], [0-9]+ [A-Z][a-z][a-z] [0-9]+)\\)$")
      if(first_version STREQUAL "")
        set(first_version ${CMAKE_MATCH_1})
      endif()
      string(APPEND text "${entry_end}")
      string(APPEND text "velloran (${CMAKE_MATCH_1}-${deb_release}) unstable; urgency=medium\n\n")
      set(entry_end "\n -- ${maintainer}  ${CMAKE_MATCH_2} 00:00:00 +0000\n\n")
    elseif(line MATCHES "^## ")
      message(FATAL_ERROR "${news}: a version's heading is \"## X.Y.Z (Day, DD Mon YYYY)\": ${line}")
    elseif(NOT entry_end STREQUAL "" AND line MATCHES "^- (.*)")
      string(APPEND text "  * ${CMAKE_MATCH_1}\n")
    elseif(NOT entry_end STREQUAL "" AND line MATCHES "^  (.+)")
      string(APPEND text "    ${CMAKE_MATCH_1}\n")
    endif()
  endforeach()
  if(NOT first_version STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR
      "${news}: the newest release is \"${first_version}\", not ${PROJECT_VERSION}")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" text "${text}${entry_end}")
  file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
