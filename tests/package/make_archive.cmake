# Makes the release archives with CPack and unpacks the main one, as a user
# would, into a fresh folder.
# Variables: CPACK, CONFIG (CPackConfig.cmake), ARCHIVES, UNPACKED, NAME
# (the archive's file name without its extension), EXTENSION.
file(REMOVE_RECURSE ${ARCHIVES} ${UNPACKED})
file(MAKE_DIRECTORY ${UNPACKED})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${ARCHIVES} COMMAND_ERROR_IS_FATAL ANY)
foreach(archive ${NAME}${EXTENSION} ${NAME}-symbols${EXTENSION})
  if(NOT EXISTS ${ARCHIVES}/${archive})
    message(FATAL_ERROR "CPack made no ${archive}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${ARCHIVES}/${NAME}${EXTENSION}
  WORKING_DIRECTORY ${UNPACKED} COMMAND_ERROR_IS_FATAL ANY)
