# The rooms' check run on tests/layout/broken must fail and name each fault planted there.
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${BROKEN} -P ${RULES}
                RESULT_VARIABLE code ERROR_VARIABLE out OUTPUT_VARIABLE out)
if(code EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the rules")
endif()
set(expected
  [["formats/Readers.h" is outside what ecg/measure may include]]
  [["qelprt/qelprt.h" is outside what ecg/measure may include]]
  [[<qelprt/host/ECGClass.h> is the report library's, which ecg/formats may not use]]
  [[ecg/formats/Broken.h: names the report library's host records]]
  [["job/TQelPrtDllClass.h" is outside what tools/qelprint may include]]
  [["printmodel/PrintSettings.h" is outside what tools/qelprint may include]])
string(REGEX REPLACE "\n *" " " flat "${out}")
foreach(fault IN LISTS expected)
  string(FIND "${flat}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say: ${fault}\nit said: ${out}")
  endif()
endforeach()
string(FIND "${flat}" "report/HostReport.h" allowed)
if(NOT allowed EQUAL -1)
  message(FATAL_ERROR "the check refused the command line's use of the report room: ${out}")
endif()
