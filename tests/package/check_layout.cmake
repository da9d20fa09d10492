# Checks an installed or unpacked tree: the files of the layout are there,
# each shipped binary is stripped and links to its debug file, and no
# binary looks for libraries in the build folder (RUNPATH, RPATH).
# Variables: ROOT, FILES (;-list, relative to ROOT), BINARIES (;-list),
# OBJDUMP, BUILD (the build folder), SYMBOLS (1: the debug files are in
# ROOT too).
foreach(file IN LISTS FILES BINARIES)
  if(NOT EXISTS ${ROOT}/${file})
    message(SEND_ERROR "missing: ${file}")
  endif()
endforeach()
foreach(binary IN LISTS BINARIES)
  execute_process(COMMAND ${OBJDUMP} -h -p ${ROOT}/${binary} OUTPUT_VARIABLE dump
    COMMAND_ERROR_IS_FATAL ANY)
  if(dump MATCHES "\\.debug_info")
    message(SEND_ERROR "${binary} carries its debug information")
  endif()
  if(NOT dump MATCHES "\\.gnu_debuglink")
    message(SEND_ERROR "${binary} has no debug link")
  endif()
  if(SYMBOLS AND NOT EXISTS ${ROOT}/${binary}.debug)
    message(SEND_ERROR "${binary}.debug is missing")
  endif()
  string(REGEX MATCHALL "R(UN)?PATH +[^\n]*" paths "${dump}")
  string(FIND "${paths}" "${BUILD}" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "${binary} finds libraries in the build folder: ${paths}")
  endif()
endforeach()
