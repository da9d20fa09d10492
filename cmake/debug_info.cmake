# zxcp_split_debug_info(target), beside the target (a build step of its own
# folder): the shipped binary's debug information goes into NAME.debug
# beside it, the binary is stripped and links to that file (gdb finds it
# there). Not in the sanitizer builds, whose reports want it in place.
function(zxcp_split_debug_info target)
  if(ZXCP_SANITIZE)
    return()
  endif()
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Debug information of ${target} into its own file"
    VERBATIM)
endfunction()

