# cmake -DCPACK=cpack -DCONFIG=CPackConfig.cmake -DOUT=dir -P make_packages.cmake:
# the packages made anew into OUT, for the Package tests.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${CPACK} --config ${CONFIG} -B ${OUT} WORKING_DIRECTORY ${OUT} RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cpack failed (${failed})")
endif()
