cmake_minimum_required(VERSION 3.25)
# The rooms' rules, checked on every build: which headers each room of the host library and the
# command line may include. Run as a script: cmake -DROOT=<source tree> -P QelLayoutRules.cmake
#   ecg/core      core/
#   ecg/signal    core/ signal/
#   ecg/measure   core/ measure/
#   ecg/formats   core/ signal/ formats/
#   ecg/report    core/ signal/ measure/ formats/ report/ and the public headers qelprt/
#   tools/qelprint  the host library's rooms, qelprt/ and its own files: no header of the report
#                 library's inside (src/) or of its components (components/)
# Only the report room names the report library's host records (TEcgRecord, TestInfo).
if(NOT ROOT)
  message(FATAL_ERROR "QelLayoutRules.cmake: set ROOT to the source tree")
endif()

set(rooms ecg/core ecg/signal ecg/measure ecg/formats ecg/report tools/qelprint)
set(allowed_ecg/core core)
set(allowed_ecg/signal core signal)
set(allowed_ecg/measure core measure)
set(allowed_ecg/formats core signal formats)
set(allowed_ecg/report core signal measure formats report qelprt)
set(allowed_tools/qelprint core signal measure formats report qelprt)

set(faults "")
foreach(room IN LISTS rooms)
  file(GLOB_RECURSE sources "${ROOT}/${room}/*.cpp" "${ROOT}/${room}/*.h")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${ROOT}" "${source}")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*" "\\1;\\2" parts
             "${line}")
      list(GET parts 0 quote)
      list(GET parts 1 header)
      string(FIND "${header}" "/" slash)
      if(slash EQUAL -1)
        # A header of the room's own folder; a system header has no business as a quoted name.
        if(quote STREQUAL "\"" AND NOT EXISTS "${ROOT}/${room}/${header}")
          list(APPEND faults "${shown}: \"${header}\" is not in ${room}")
        endif()
        continue()
      endif()
      string(SUBSTRING "${header}" 0 ${slash} top)
      if(quote STREQUAL "<")
        # System headers are free, but not the installed report library's.
        if(top STREQUAL "qelprt" AND NOT "qelprt" IN_LIST allowed_${room})
          list(APPEND faults "${shown}: <${header}> is the report library's, which ${room} may not use")
        endif()
        continue()
      endif()
      if(NOT top IN_LIST allowed_${room})
        list(APPEND faults "${shown}: \"${header}\" is outside what ${room} may include")
      endif()
    endforeach()
    if(NOT room STREQUAL "ecg/report" AND room MATCHES "^ecg/")
      file(STRINGS "${source}" records REGEX "(^|[^A-Za-z0-9_])(TEcgRecord|TestInfo)([^A-Za-z0-9_]|$)")
      if(records)
        list(APPEND faults "${shown}: names the report library's host records, which only ecg/report builds")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "the rooms' rules are broken:\n  ${text}")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
