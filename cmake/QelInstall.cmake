# cmake --install: the libraries, the public headers, a pkg-config file and a CMake package offering
# qelprt::qelprt and qelprt::qelhostrt. The install works from any prefix and keeps working when
# moved: the pkg-config file finds its prefix from its own place, the CMake package likewise, and
# the libraries and qelprint find theirs through run paths relative to themselves. The components,
# which the Debian packages follow (QelDebian.cmake):
#   runtime   the shared libraries
#   dev       headers, .so links of qelprt and qelhostrt, pkg-config file, CMake package, the
#             manual pages qelprt(3) and qelprt.conf(5)
#   qelprint  the reference host and its manual page (tools/qelprint)
include(CMakePackageConfigHelpers)

# The libraries a host links, and those they load: parts of the report library, never linked by a
# host on purpose, hence not in the CMake package. In the order of a static link.
set(QEL_HOST_LIBRARIES qelprt qelhostrt)
set(QEL_COMPONENT_LIBRARIES)
foreach(t qelprtmodel qelcanvas qeldiag qelcfg)
  if(TARGET ${t})
    list(APPEND QEL_COMPONENT_LIBRARIES ${t})
  endif()
endforeach()

# A directory the loader searches anyway (/usr/lib/<multiarch>, where the Debian packages put the
# libraries) needs no run path, and Debian's policy wants none there.
list(FIND CMAKE_C_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" QEL_LIBDIR_IMPLICIT)
if(QEL_LIBDIR_IMPLICIT EQUAL -1)
  file(RELATIVE_PATH QEL_BIN_TO_LIB ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set_target_properties(${QEL_HOST_LIBRARIES} ${QEL_COMPONENT_LIBRARIES} PROPERTIES
    INSTALL_RPATH "$ORIGIN")
  set_target_properties(qelprint PROPERTIES INSTALL_RPATH "$ORIGIN/${QEL_BIN_TO_LIB}")
  if(TARGET qelprint-node)
    set_target_properties(qelprint-node PROPERTIES INSTALL_RPATH "$ORIGIN/${QEL_BIN_TO_LIB}")
  endif()
endif()

install(TARGETS ${QEL_HOST_LIBRARIES}
  EXPORT qelprtTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The parts are loaded by their sonames; without a .so link no host can link one by mistake.
install(TARGETS ${QEL_COMPONENT_LIBRARIES}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_SKIP)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qelprt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev)

set(QEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelprt)
install(EXPORT qelprtTargets NAMESPACE qelprt:: DESTINATION ${QEL_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qelprtConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qelprtConfig.cmake INSTALL_DESTINATION ${QEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qelprtConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qelprtConfig.cmake ${PROJECT_BINARY_DIR}/qelprtConfigVersion.cmake
  DESTINATION ${QEL_CMAKE_DIR} COMPONENT dev)

set(QEL_PC_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH QEL_PC_TO_PREFIX ${QEL_PC_DIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" QEL_PC_TO_PREFIX "${QEL_PC_TO_PREFIX}")
file(RELATIVE_PATH QEL_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH QEL_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/qelprt.pc.in ${PROJECT_BINARY_DIR}/qelprt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelprt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT dev)

# The API and the settings file, for hosts that have only the install.
qel_gzip(qelprt_manual_api ${PROJECT_SOURCE_DIR}/docs/man/qelprt.3)
qel_gzip(qelprt_manual_settings ${PROJECT_SOURCE_DIR}/docs/man/qelprt.conf.5)
install(FILES ${PROJECT_BINARY_DIR}/qelprt.3.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
  COMPONENT dev)
install(FILES ${PROJECT_BINARY_DIR}/qelprt.conf.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5
  COMPONENT dev)
