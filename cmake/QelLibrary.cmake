# qel_add_library(name SOURCES ... [DEPS other qel libraries] [LINKS external targets]
#                 [HEADERS interface target])
# makes three targets:
#   name_objs    the code, as a static archive of position-independent objects
#   name         the shared library: name_objs whole, linked to the shared DEPS
#   name_static  name_objs with the static variants of DEPS, for tests
function(qel_add_library name)
  cmake_parse_arguments(A "" "HEADERS;VERSION_SCRIPT" "SOURCES;DEPS;LINKS" ${ARGN})
  if(NOT A_HEADERS)
    set(A_HEADERS qel_component_headers)
  endif()
  add_library(${name}_objs STATIC ${A_SOURCES})
  target_link_libraries(${name}_objs PUBLIC ${A_HEADERS} ${A_LINKS})
  # A shared library built from these objects links the shared variant of each dependency; a
  # program linking the objects directly (a test) gets the objects of the dependencies, in order.
  foreach(dep IN LISTS A_DEPS)
    target_link_libraries(${name}_objs PUBLIC
      "$<IF:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,${dep},${dep}_objs>")
  endforeach()

  add_library(${name} SHARED)
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_link_libraries(${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}_objs>" ${A_LINKS})
  # Only in the build: an installed library is linked by itself, and finds the libraries it
  # needs through its run path (QelInstall.cmake).
  target_link_libraries(${name} PUBLIC "$<BUILD_INTERFACE:${A_DEPS};qel_public_headers>")
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  if(A_VERSION_SCRIPT)
    target_link_options(${name} PRIVATE "-Wl,--version-script=${A_VERSION_SCRIPT}")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS "${A_VERSION_SCRIPT}")
  endif()
  qel_buildinfo(${name})

  add_library(${name}_static INTERFACE)
  target_link_libraries(${name}_static INTERFACE ${name}_objs)
endfunction()
