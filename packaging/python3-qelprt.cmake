# The Python module's Debian package, python3-qelprt, from the install's python component
# (python/CMakeLists.txt); included by cmake/QelDebian.cmake before CPack when the module is built.
if(NOT QELPRT_WITH_PYTHON OR CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  return()
endif()
list(APPEND CPACK_COMPONENTS_ALL python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-qelprt)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
# The extension is built for Debian's Python 3.11; numpy carries the samples.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11), python3 (<< 3.12), python3-numpy")
set(CPACK_COMPONENT_PYTHON_DESCRIPTION "read, measure and print ECG recordings from Python
The qelprt module reads the recordings qelprint reads (WFDB, DICOM, SCP-ECG,
EDF and XML), builds recordings from numpy arrays, measures them as qelprint
does and prints their reports through the qelprt library to PDF, PNG, SVG,
DICOM or a trace of the drawing operations, as files or as bytes. Reports are
made with the interpreter's lock released, so threads print at once.")
install(FILES ${QEL_DEBIAN_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/python3-qelprt COMPONENT python)
