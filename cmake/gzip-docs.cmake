# rovlog_gzip_docs(TARGET OUT_VAR SOURCES... ): each source (a path in the source
# tree, then the name it gets in the build tree, in pairs) gzipped by the target, for
# installing; OUT_VAR gets the gzipped files, in the same order. gzip -n puts no
# time stamp in the file, so that two builds are the same bytes.
function(rovlog_gzip_docs target out_var)
  find_program(GZIP gzip REQUIRED)
  set(outputs "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs doc name)
    add_custom_command(OUTPUT ${name}
      COMMAND ${GZIP} -9nc ${PROJECT_SOURCE_DIR}/${doc} > ${name}
      DEPENDS ${doc} VERBATIM)
    list(APPEND outputs ${PROJECT_BINARY_DIR}/${name})
  endwhile()
  add_custom_target(${target} ALL DEPENDS ${outputs})
  set(${out_var} ${outputs} PARENT_SCOPE)
endfunction()
