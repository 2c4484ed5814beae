# Debian packages made by CPack from the install's components (QelInstall.cmake), split as Debian
# splits a library. Configure with -DQELPRT_DEBIAN_PACKAGES=ON -DCMAKE_INSTALL_PREFIX=/usr, build,
# then cpack -G DEB (./run package does it all, with Debian's build flags):
#   libqelprt<major>  the shared libraries (runtime), named after the soname
#   libqelprt-dev     headers, .so links, pkg-config file, CMake package (dev)
#   qelprint          the reference host and its manual page (qelprint)
# The runtime package is Multi-Arch: same (packaging/multiarch-same.sh adds the field, which
# CPack cannot write), so that its amd64 and i386 builds install side by side.
# Dependencies on system libraries come from dpkg-shlibdeps; each package carries the copyright
# file and the changelog in /usr/share/doc/<package>/.
set(QEL_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "Debian packages install into /usr: configure with -DCMAKE_INSTALL_PREFIX=/usr")
endif()

# The changelog's newest entry must be the release being built.
file(STRINGS ${QEL_DEBIAN_DIR}/changelog QEL_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QEL_CHANGELOG_TOP MATCHES "^qelprt \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog begins with \"${QEL_CHANGELOG_TOP}\", "
                      "not with an entry for ${PROJECT_VERSION}")
endif()

set(QEL_RUNTIME_PACKAGE libqelprt${PROJECT_VERSION_MAJOR})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# A 32-bit build (cmake/toolchain-i386.cmake) makes only the runtime package for i386, to install
# beside the amd64 one for 32-bit hosts; the headers and qelprint come from the native packages.
if(CMAKE_LIBRARY_ARCHITECTURE STREQUAL "i386-linux-gnu")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
  set(CPACK_COMPONENTS_ALL runtime)
else()
  set(CPACK_COMPONENTS_ALL runtime dev qelprint)
endif()
set(CPACK_PACKAGE_NAME qelprt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "qelprt developers <qelprt@example.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds our own libraries in the build; the packages that hold them are named
# below, not found.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
foreach(t ${QEL_HOST_LIBRARIES} ${QEL_COMPONENT_LIBRARIES})
  get_target_property(dir ${t} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${dir})
endforeach()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${QEL_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The faces the report's Chinese texts are drawn in; a report fails without them.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "fonts-wqy-zenhei, fonts-arphic-uming")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SUGGESTS "cups")
# The shlibs file (only the runtime package has shared libraries) and the loader cache's trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${QEL_DEBIAN_DIR}/triggers)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "ECG report printing library
qelprt composes the report of a resting twelve-lead electrocardiogram from
the host's ECG and patient records: 12x1, 6x2 and 3x4 pages with rhythm
strips, and average beats with measurement tables, with Chinese texts. It
prints the report through CUPS or writes it as PDF, PNG or SVG pages, or as
a trace of its drawing operations.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqelprt-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_DEV_DESCRIPTION "ECG report printing library - development files
qelprt composes and prints the report of a resting twelve-lead
electrocardiogram. This package holds what a host program in C or C++ is
built with: the headers, the pkg-config file qelprt.pc and the CMake package
qelprt (targets qelprt::qelprt and qelprt::qelhostrt).")

set(CPACK_DEBIAN_QELPRINT_PACKAGE_NAME qelprint)
set(CPACK_DEBIAN_QELPRINT_PACKAGE_SECTION science)
set(CPACK_COMPONENT_QELPRINT_DEPENDS runtime)
set(CPACK_COMPONENT_QELPRINT_DESCRIPTION "print ECG reports of recordings, and a DICOM node that prints them
qelprint prints the report of a twelve-lead ECG recording (WFDB, DICOM,
SCP-ECG, EDF, MUSE XML, Philips XML, HL7 aECG) through the qelprt library,
with the patient texts of a JSON file, to PDF, PNG, SVG, a DICOM Encapsulated
PDF, a printer or a preview; it also prints whole folders of recordings, and
a built-in demo recording. qelprint-node, a DICOM Storage SCP run as a
service, prints the ECGs carts send and files the reports in the PACS.")
if(TARGET qelprint-node)
  set(CPACK_DEBIAN_QELPRINT_PACKAGE_CONTROL_EXTRA
      ${PROJECT_SOURCE_DIR}/tools/qelprint-node/service/postinst)
  set(CPACK_DEBIAN_QELPRINT_PACKAGE_DEPENDS "adduser")
endif()

qel_gzip(qel_debian_changelog ${QEL_DEBIAN_DIR}/changelog)
foreach(component runtime dev qelprint)
  string(TOUPPER ${component} c)
  install(FILES ${QEL_DEBIAN_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${c}_PACKAGE_NAME}
    COMPONENT ${component})
endforeach()

include(${PROJECT_SOURCE_DIR}/packaging/python3-qelprt.cmake)
include(CPack)
