# Only the programs link a platform: the libraries see the ports as interfaces alone, and each
# executable (the program, the tools, the test programs, the benchmarks, the web page's
# program) picks the POSIX, the Windows, the web or a fake port. Fails the configuration when a library links a port's implementation.
set(VELLORAN_PORT_IMPLEMENTATIONS velloran_platform velloran_fake_terminal_port
  velloran_web_platform velloran_vt_port)

function(velloran_check_platform_links directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR target IN_LIST VELLORAN_PORT_IMPLEMENTATIONS)
      continue()
    endif()
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link ${links} ${interface})
      foreach(port ${VELLORAN_PORT_IMPLEMENTATIONS})
        if(link MATCHES "(^|[:<>,])${port}($|[>,])")
          message(FATAL_ERROR "${target} (${type}) links ${port}: only executables may")
        endif()
      endforeach()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    velloran_check_platform_links(${subdirectory})
  endforeach()
endfunction()

velloran_check_platform_links(${PROJECT_SOURCE_DIR})
