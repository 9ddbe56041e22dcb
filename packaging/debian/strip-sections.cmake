# Run by CPack on the staged tree once CPACK_STRIP_FILES has stripped the
# symbols: the compiler's notes that a Debian package drops as well (dh_strip
# does the same), so that no ELF file carries a .comment or .note section.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(file IN LISTS staged)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_ORVO_KANBAN_STRIP}" --remove-section=.comment --remove-section=.note "${file}"
        COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
