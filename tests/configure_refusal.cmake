# cmake -DSOURCE=.. -DBUILD=.. -DSFML_DIR=.. -DSEEN=REGEX -P configure_refusal.cmake
#
# Configures the project against SFML_DIR with the system's own search paths
# off, and passes only when the configure fails, with the refusal as its one
# and only error: that it needs SFML 2.5, 2.6 or 3 and what it found (SEEN, a
# regular expression; line breaks may fall between any two words). A warning
# in its place fails, though the configure then fails later for want of
# another library.
foreach(var SOURCE BUILD SFML_DIR SEEN)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "configure_refusal.cmake needs -D${var}=...")
    endif()
endforeach()
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -DSFML_DIR=${SFML_DIR} --fresh
        "-DCMAKE_IGNORE_PREFIX_PATH=/usr;/usr/local;/" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
message("${out}")
if(status EQUAL 0)
    message(FATAL_ERROR "the configure ended with status 0: it must refuse, not go on")
endif()
string(REGEX REPLACE "[ \n]+" " " said "${out}")
set(refusal "CMake Error at [^ ]+ \\(message\\): Vorthane Run! needs SFML 2\\.5, 2\\.6 or 3 with its development files, and ${SEEN}\\.")
string(REGEX MATCHALL "CMake Error" errors "${said}")
list(LENGTH errors errors)
if(NOT said MATCHES "${refusal}" OR NOT errors EQUAL 1)
    message(FATAL_ERROR "the configure failed (status ${status}), but not with the refusal as its one error "
        "(${errors} errors): \"${refusal}\"")
endif()
