# cmake --install: the libraries, the public headers, a pkg-config file and a CMake package, so
# that a host can find_package(qelprt) and link qelprt::qelprt and qelprt::qelhostrt.
include(CMakePackageConfigHelpers)

set(QEL_INSTALLED_TARGETS)
foreach(t qelprt qelhostrt qelcfg qelprtmodel qelcanvas qeldiag qel_public_headers)
  if(TARGET ${t})
    list(APPEND QEL_INSTALLED_TARGETS ${t})
  endif()
endforeach()
install(TARGETS ${QEL_INSTALLED_TARGETS}
  EXPORT qelprtTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qelprt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(QEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qelprt)
install(EXPORT qelprtTargets NAMESPACE qelprt:: DESTINATION ${QEL_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qelprtConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qelprtConfig.cmake INSTALL_DESTINATION ${QEL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qelprtConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qelprtConfig.cmake ${PROJECT_BINARY_DIR}/qelprtConfigVersion.cmake
  DESTINATION ${QEL_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/qelprt.pc.in ${PROJECT_BINARY_DIR}/qelprt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qelprt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
