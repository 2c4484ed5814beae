# qel_gzip(target source): source compressed as Debian wants installed documents, at the highest
# level and without the file's name and time (so the result is the same at every build), into
# ${CMAKE_CURRENT_BINARY_DIR}/<name>.gz, made by the target (part of all).
function(qel_gzip target source)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
