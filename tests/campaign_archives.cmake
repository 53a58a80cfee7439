# cmake -DCAMPAIGN=DIR -P campaign_archives.cmake
#
# Every corpus archive under DIR (DOWNLOAD/TARGET.tar.xz) reads to its end.
# Each run of a target unpacks its archive first, so one that was committed
# cut short, as an archive taken while --keep-corpus still wrote it would be,
# stops every later run of that target.
if(NOT DEFINED CAMPAIGN)
    message(FATAL_ERROR "campaign_archives.cmake needs -DCAMPAIGN=...")
endif()
get_filename_component(CAMPAIGN ${CAMPAIGN} ABSOLUTE)
file(GLOB archives RELATIVE ${CAMPAIGN} ${CAMPAIGN}/*/*.tar.xz)
if(NOT archives)
    message(FATAL_ERROR "no corpus archives in ${CAMPAIGN}")
endif()
set(cut "")
foreach(archive IN LISTS archives)
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${CAMPAIGN}/${archive}
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
        list(APPEND cut ${archive})
    endif()
endforeach()
if(cut)
    list(JOIN cut ", " cut)
    message(FATAL_ERROR "cut short, not whole archives: ${cut} (git checkout them, or make them anew with scripts/fuzz --keep-corpus)")
endif()
list(LENGTH archives count)
message("all ${count} corpus archives read to their end")
