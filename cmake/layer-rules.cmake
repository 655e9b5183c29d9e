# The rules of docs/architecture.md that CMake can see, checked at every configuration of the
# program for POSIX (the other platforms build a subset of the same targets):
# - the layers in their order from the bottom up: each links only layers below it, so that an
#   include that points upwards does not compile (the game data below the editor's state, which
#   it never sees);
# - a folder per target: a library's sources lie in one folder of src, which holds no other
#   library, except the folders listed below;
# - every source file under src belongs to a target (the folders of the other platforms apart);
# - a layer's public headers are its folder's include folder alone, and each of them is
#   included from outside the folder (by a layer above, a platform or a tool): a header that
#   only its own layer uses lies beside its sources.
set(VELLORAN_LAYERS velloran_port velloran_base velloran_terminal velloran_console
  velloran_gamedata velloran_state velloran_ui velloran_shell velloran_edit velloran_app
  velloran_cli_table velloran_cli)
# The targets that implement the ports; only programs link them (cmake/platform-links.cmake).
set(VELLORAN_PLATFORM_TARGETS velloran_platform velloran_vt_port)
# Folders that hold several libraries, and why: src/cli holds the table routines of the
# command line (velloran_cli_table, which the web page's program links alone) and the option
# parser (velloran_cli); the two share src/cli/include.
set(VELLORAN_SHARED_FOLDERS src/cli)
# Libraries of no layer that layers may link: the header-only libraries of the command line.
set(VELLORAN_LAYER_HELPERS velloran_cli11 velloran_json)

function(velloran_fail_rule message)
  message(FATAL_ERROR "docs/architecture.md's rule broken: ${message}")
endfunction()

# The folder under the source tree of each source of a target.
function(velloran_source_folders target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(folders "")
  set(files "")
  if(NOT sources)
    set(sources "")
  endif()
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${dir}/${source})
    endif()
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    get_filename_component(folder ${relative} DIRECTORY)
    list(APPEND folders ${folder})
    list(APPEND files ${relative})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${out} ${folders} PARENT_SCOPE)
  set(${out}_FILES ${files} PARENT_SCOPE)
endfunction()

function(velloran_check_layer_rules)
  # Links downwards only.
  set(below "")
  foreach(layer ${VELLORAN_LAYERS})
    get_target_property(type ${layer} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${layer} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${layer} INTERFACE_LINK_LIBRARIES)
    foreach(link ${links} ${interface})
      if(link MATCHES "^velloran_" AND NOT link IN_LIST below
         AND NOT link IN_LIST VELLORAN_LAYER_HELPERS)
        velloran_fail_rule("${layer} links ${link}, which is no layer below it")
      endif()
    endforeach()
    list(APPEND below ${layer})
  endforeach()

  # A folder per target, and every source in one.
  set(owned "")
  set(folders_seen "")
  foreach(target ${VELLORAN_LAYERS} ${VELLORAN_PLATFORM_TARGETS})
    if(NOT TARGET ${target})
      velloran_fail_rule("${target} is no target")
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    velloran_source_folders(${target} folders)
    list(LENGTH folders count)
    if(NOT count EQUAL 1)
      velloran_fail_rule("the sources of ${target} lie in ${count} folders: ${folders}")
    endif()
    if(folders IN_LIST folders_seen AND NOT folders IN_LIST VELLORAN_SHARED_FOLDERS)
      velloran_fail_rule("${folders} holds ${target} and another library")
    endif()
    list(APPEND folders_seen ${folders})
    list(APPEND owned ${folders_FILES})
  endforeach()
  get_target_property(program_sources velloran SOURCES)
  list(APPEND owned ${program_sources})
  file(GLOB_RECURSE sources RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/*.cpp)
  foreach(source ${sources})
    if(source MATCHES "^src/platform/(windows|web)/")
      continue()
    endif()
    if(NOT source IN_LIST owned)
      velloran_fail_rule("${source} belongs to no target")
    endif()
  endforeach()

  # Public headers from the include folder alone.
  foreach(layer ${VELLORAN_LAYERS})
    velloran_source_folders(${layer} folder)
    if(layer STREQUAL "velloran_port")
      set(folder src/port)
    endif()
    get_target_property(public ${layer} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT public)
      continue()
    endif()
    foreach(dir ${public})
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
      if(NOT relative STREQUAL "${folder}/include")
        velloran_fail_rule("${layer} makes ${relative} public; only ${folder}/include may be")
      endif()
    endforeach()
  endforeach()

  # Every public header used from outside its folder.
  file(GLOB_RECURSE users RELATIVE ${PROJECT_SOURCE_DIR}
    ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.hpp
    ${PROJECT_SOURCE_DIR}/tools/*.cpp ${PROJECT_SOURCE_DIR}/tools/*.hpp)
  set(included "")
  foreach(user ${users})
    file(STRINGS ${PROJECT_SOURCE_DIR}/${user} lines REGEX "^#include \"velloran/")
    string(REGEX MATCH "^src/[a-z]+" folder ${user})
    foreach(line ${lines})
      string(REGEX REPLACE "^#include \"(velloran/[^\"]*)\".*" "\\1" header "${line}")
      list(APPEND included "${folder}:${header}")
    endforeach()
  endforeach()
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src/*/include/velloran/*.hpp)
  foreach(header ${headers})
    string(REGEX MATCH "^src/[a-z]+" own ${header})
    if(own IN_LIST VELLORAN_SHARED_FOLDERS)
      continue()
    endif()
    string(REGEX REPLACE "^src/[a-z]+/include/" "" name ${header})
    set(outside FALSE)
    foreach(use ${included})
      if(use MATCHES ":${name}$" AND NOT use MATCHES "^${own}:")
        set(outside TRUE)
        break()
      endif()
    endforeach()
    if(NOT outside)
      velloran_fail_rule("${header} is public, but nothing outside ${own} includes it")
    endif()
  endforeach()
endfunction()

if(NOT WIN32 AND NOT EMSCRIPTEN)
  velloran_check_layer_rules()
endif()
