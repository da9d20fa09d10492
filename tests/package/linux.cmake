# The Linux package: installed into a prefix of its own, every example built
# against that prefix alone and run on the simulated ECU.
set(ZXCP_PREFIX_EXAMPLES ${ZXCP_PREFIX}/share/doc/ZorliXCP/examples)
set(ZXCP_EXAMPLE_BUILD ${ZXCP_PACKAGE_WORK}/examples)
zxcp_package_step(install SETUP package_prefix
  COMMAND sh -c "rm -rf '${ZXCP_PREFIX}' && \
    '${CMAKE_COMMAND}' --install '${CMAKE_BINARY_DIR}' --prefix '${ZXCP_PREFIX}'")
zxcp_package_step(installed_layout FIXTURES package_prefix
  COMMAND ${CMAKE_COMMAND} -DROOT=${ZXCP_PREFIX} "-DFILES=${files}" "-DBINARIES=${binaries}"
    -DOBJDUMP=objdump -DBUILD=${CMAKE_BINARY_DIR} -DSYMBOLS=1
    -P ${CMAKE_CURRENT_SOURCE_DIR}/check_layout.cmake)

# zxcp_package_example(name COMMAND...): an example run against the
# installed prefix, from its work folder, with ECU 1 started by the
# stand-in. It finds the prefix in ZXCP_PREFIX, the installed examples in
# ZXCP_EXAMPLES, the bindings in ZXCP_BINDINGS; the library and the
# stand-in are on the library path.
function(zxcp_package_example name)
  set(work ${ZXCP_EXAMPLE_BUILD}/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME package_example_${name} COMMAND ${ARGN} WORKING_DIRECTORY ${work})
  set_tests_properties(package_example_${name} PROPERTIES TIMEOUT 120
    FIXTURES_REQUIRED package_prefix
    ENVIRONMENT "${ZXCP_PACKAGE_STATE};ZORLI_SIM=ecus=1;ZXCP_PREFIX=${ZXCP_PREFIX};\
ZXCP_EXAMPLES=${ZXCP_PREFIX_EXAMPLES};ZXCP_BINDINGS=${ZXCP_PREFIX}/share/zorlixcp/bindings;\
LD_LIBRARY_PATH=${ZXCP_PREFIX}/lib:${ZXCP_PREFIX}/lib/zorlixcp/sim")
endfunction()

zxcp_package_example(c sh ${CMAKE_CURRENT_SOURCE_DIR}/example_c.sh ${CMAKE_C_COMPILER})
set_tests_properties(package_example_c PROPERTIES
  PASS_REGULAR_EXPRESSION "ZorliXCP ${PROJECT_VERSION}\nidentification ZORLI-SIMECU-1\n")
# It starts its ECU itself.
zxcp_package_example(cmake sh ${CMAKE_CURRENT_SOURCE_DIR}/example_cmake.sh ${CMAKE_COMMAND}
  ${CMAKE_C_COMPILER})
set_tests_properties(package_example_cmake PROPERTIES ENVIRONMENT_MODIFICATION ZORLI_SIM=unset:
  PASS_REGULAR_EXPRESSION "counter [0-9]+\nramp [0-9]+\n")
