# The version is kept in the public header, where hosts read it (QELPRT_VERSION_MAJOR, _MINOR,
# _PATCH and QELPRT_VERSION_STRING); the project takes QEL_VERSION from there, and the header's
# text must spell its numbers.
set(QEL_VERSION_HEADER ${CMAKE_CURRENT_LIST_DIR}/../include/qelprt/qelprt.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QEL_VERSION_HEADER})
file(STRINGS ${QEL_VERSION_HEADER} QEL_VERSION_LINES REGEX "^#define QELPRT_VERSION_")
foreach(part MAJOR MINOR PATCH STRING)
  string(REGEX MATCH "#define QELPRT_VERSION_${part} +\"?([0-9.]+)\"?" found "${QEL_VERSION_LINES}")
  if(NOT found)
    message(FATAL_ERROR "qelprt.h defines no QELPRT_VERSION_${part}")
  endif()
  set(QEL_VERSION_${part} ${CMAKE_MATCH_1})
endforeach()
set(QEL_VERSION ${QEL_VERSION_MAJOR}.${QEL_VERSION_MINOR}.${QEL_VERSION_PATCH})
if(NOT QEL_VERSION_STRING STREQUAL QEL_VERSION)
  message(FATAL_ERROR "qelprt.h: QELPRT_VERSION_STRING \"${QEL_VERSION_STRING}\" is not its "
                      "numbers ${QEL_VERSION}")
endif()
